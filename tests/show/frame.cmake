# Frame composition, with the layers and glClear replaced by recorders and the sound library by
# its recording stand-in.
lf_add_gtest(frame_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_test.cpp
    LIBS lf_show lf_media lf_sound_scripted)
target_link_options(frame_test PRIVATE
    -Wl,--wrap=glClear,--wrap=drawGreyRibbon,--wrap=drawRedRibbon,--wrap=drawTitleCard
    -Wl,--wrap=drawLetterbox)
target_link_libraries(frame_test PRIVATE lf_pngtex)
