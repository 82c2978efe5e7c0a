# The show's layers and the frame composition as Windows programs. The frame test replaces the
# layers and glClear at link time as on Linux; the letterbox and ribbon tests draw in the GL
# context of a hidden window. The card tests need the platform's picture loader.
lf_add_gtest(frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp LIBS lf_show lf_media lf_pngtex)
target_link_options(frame_test PRIVATE
    -Wl,--wrap=glClear,--wrap=drawGreyRibbon,--wrap=drawRedRibbon,--wrap=drawTitleCard
    -Wl,--wrap=drawLetterbox)
lf_add_gtest(letterbox_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/letterbox_test.cpp
    LIBS lf_show lf_scene lf_media lf_sound_still lf_pngtex lf_test_gl)
lf_add_gtest(ribbons_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ribbons_test.cpp
    LIBS lf_show lf_media lf_sound_still lf_test_gl)
target_link_options(ribbons_test PRIVATE
    -Wl,--wrap=glVertex3f,--wrap=glBegin,--wrap=glEnd,--wrap=glColor4f,--wrap=glRotatef)
