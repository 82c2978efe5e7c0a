# Card textures, title cards and the letterbox, drawn in a headless GL context.
foreach(test cards_test letterbox_test)
    lf_add_gtest(${test} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${test}.cpp
        LIBS lf_show lf_scene lf_media lf_sound_still lf_pngtex lf_pngtex_fixtures lf_test_processes lf_test_gl)
endforeach()
