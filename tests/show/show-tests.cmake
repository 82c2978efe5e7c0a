# The show's tests that the Linux build (tests/show) and the Windows build (tests/windows) both
# make, declared once here and included by each: the scene set-up, the frame composition, the
# letterbox and the ribbon layer. The scene, letterbox and ribbon tests draw in a headless GL
# context (on Windows a hidden window's).
set(lf_show_tests ${CMAKE_CURRENT_LIST_DIR})

# Scene set-up and projection.
lf_add_gtest(scene_test SOURCES ${lf_show_tests}/scene_test.cpp
    LIBS lf_scene lf_media lf_sound_still lf_pngtex lf_test_gl)
# Frame composition, with the layers and glClear replaced by recorders at link time and the
# sound library by its recording stand-in.
lf_add_gtest(frame_test SOURCES ${lf_show_tests}/frame_test.cpp
    LIBS lf_show lf_media lf_pngtex lf_sound_scripted)
target_link_options(frame_test PRIVATE
    -Wl,--wrap=glClear,--wrap=drawGreyRibbon,--wrap=drawRedRibbon,--wrap=drawTitleCard
    -Wl,--wrap=drawLetterbox)
# The title cards' letterbox.
lf_add_gtest(letterbox_test SOURCES ${lf_show_tests}/letterbox_test.cpp
    LIBS lf_show lf_scene lf_media lf_sound_still lf_pngtex lf_test_gl)
# The ribbon layer, with the GL calls that carry its picture captured at link time: glBegin,
# glEnd, glColor4f, glVertex3f and glRotatef are recorded by the test and then passed on to GL.
lf_add_gtest(ribbons_test SOURCES ${lf_show_tests}/ribbons_test.cpp
    LIBS lf_show lf_media lf_sound_still lf_test_gl)
target_link_options(ribbons_test PRIVATE
    -Wl,--wrap=glVertex3f,--wrap=glBegin,--wrap=glEnd,--wrap=glColor4f,--wrap=glRotatef)
