# Frame composition, with the layers, glClear and the sound library replaced by recorders.
lf_add_gtest(frame_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame_test.cpp LIBS lf_show lf_media)
target_link_options(frame_test PRIVATE
    -Wl,--wrap=glClear,--wrap=drawGreyRibbon,--wrap=drawRedRibbon,--wrap=drawTitleCard
    -Wl,--wrap=drawLetterbox)
target_link_libraries(frame_test PRIVATE lf_pngtex)
