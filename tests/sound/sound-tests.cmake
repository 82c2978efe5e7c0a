# The sound library's test programs that every build makes (Linux, Windows and the page),
# declared once here and included by each: the fixture track and its writer, and the contract
# suite over one build's outputs.
set(lf_sound_tests ${CMAKE_CURRENT_LIST_DIR})

# The fixture track: two chirps under a swell, whose every frame the tests know.
add_library(lf_test_track STATIC ${lf_sound_tests}/fixture_track.cpp)
target_link_libraries(lf_test_track PUBLIC lf_file_writers)
if(NOT EMSCRIPTEN)
    # Its WAV, which each runner encodes with the host's lame.
    add_executable(write_fixture_wav ${lf_sound_tests}/write_fixture_wav.cpp)
    target_link_libraries(write_fixture_wav PRIVATE lf_test_track)
endif()

# lf_add_sound_contract(name outputs [sources...]): the contract suite as the program name,
# over the library of one build's outputs (and its order), with any further sources (a page's
# own entry); GoogleTest's own entry where none is given. Its runner registers it.
function(lf_add_sound_contract name outputs)
    add_executable(${name} ${lf_sound_tests}/sound_contract_test.cpp
        ${lf_sound_tests}/sound_contract_output_core.cpp ${ARGN})
    target_link_libraries(${name} PRIVATE ${outputs} lf_test_track GTest::gtest)
    if(NOT ARGN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
endfunction()
