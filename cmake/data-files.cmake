# The show's five data files, in data/ below the project's root: the one list that the install,
# the Windows zip and the page's site take them from (the show's code names them itself).
set(LF_DATA_NAMES orvet-lanternfall.mp3 qel.png hello.png dates.png bb.png)
set(LF_DATA_FILES)
foreach(name ${LF_DATA_NAMES})
    list(APPEND LF_DATA_FILES ${PROJECT_SOURCE_DIR}/data/${name})
endforeach()
