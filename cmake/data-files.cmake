# The show's five data files, in data/ below the project's root, as scripts/names.sh lists them
# (the one list, which the scripts and the browser tests read too): the install, the Windows zip
# and the page's site take them from here. The show's code names them in media/music.h and
# media/cards.h, held equal to that list by names_test.
set(lf_names_file ${PROJECT_SOURCE_DIR}/scripts/names.sh)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lf_names_file})
file(STRINGS ${lf_names_file} lf_name_lines REGEX "^(trackFile|cardFiles)=")
foreach(line ${lf_name_lines})
    string(REGEX MATCH "^([A-Za-z]+)=\"?([^\"]*)\"?$" lf_match "${line}")
    set(lf_name_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
separate_arguments(lf_card_names UNIX_COMMAND "${lf_name_cardFiles}")
set(LF_DATA_NAMES ${lf_name_trackFile} ${lf_card_names})
list(LENGTH LF_DATA_NAMES lf_data_count)
if(NOT lf_data_count EQUAL 5)
    message(FATAL_ERROR "scripts/names.sh names ${lf_data_count} data files, not the track and four cards")
endif()
set(LF_DATA_FILES)
foreach(name ${LF_DATA_NAMES})
    list(APPEND LF_DATA_FILES ${PROJECT_SOURCE_DIR}/data/${name})
endforeach()

# The page's fetch of the data files: its script, after one that the build writes with the
# files' names, both put before the program by these link options.
list(GET LF_DATA_NAMES 0 lf_page_track)
list(SUBLIST LF_DATA_NAMES 1 -1 lf_page_cards)
list(JOIN lf_page_cards "', '" lf_page_cards)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/data_names.js CONTENT
    "// The data files the page fetches, written by the build from its one list.
var lanternfallDataNames = { track: '${lf_page_track}', pictures: ['${lf_page_cards}'] };
")
set(LF_DATA_FETCH_OPTIONS "--pre-js=${PROJECT_BINARY_DIR}/data_names.js"
    "--pre-js=${PROJECT_SOURCE_DIR}/packaging/web/fetch_data.js")
