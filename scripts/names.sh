# The values the build, the scripts and the browser tests share with the show's code, written
# once here and held equal to the code's own definitions by names_test (tests/scripts): the data
# files, the mixing rate and the titles of the show's windows and boxes. Sourced by bash; CMake
# reads the data files from it (cmake/data-files.cmake), the browser tests everything through
# tests/support/names.js. One NAME=VALUE a line, a value bare or in double quotes with no quote,
# dollar, backslash or backquote inside.

# The track's file in data/ (media/music.h), then the title cards 0 to 3 (media/cards.h).
trackFile=orvet-lanternfall.mp3
cardFiles="qel.png hello.png dates.png bb.png"
# The show's mixing rate, at which the track is made and the servers' null sinks run (Hz).
mixingRateHz=44100
# The show window's title, and the other mode's after an F1 (shell/titles.h).
firstTitle="..."
toggledTitle="Ludro's First Polygon Tutorial"
# The start question's, the fallback question's and the error boxes' captions (shell/titles.h).
startCaption="Start FullScreen?"
fallbackCaption="Ludro GL"
errorCaption="ERROR"
shutdownCaption="SHUTDOWN ERROR"
