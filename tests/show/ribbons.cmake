# The ribbon layer, with the GL calls that carry its picture captured at link time: glBegin,
# glEnd, glColor4f, glVertex3f and glRotatef are recorded by the test and then passed on to GL.
lf_add_gtest(ribbons_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ribbons_test.cpp
             LIBS lf_show lf_media lf_sound_still lf_test_gl)
target_link_options(ribbons_test PRIVATE
                    -Wl,--wrap=glVertex3f,--wrap=glBegin,--wrap=glEnd,--wrap=glColor4f,--wrap=glRotatef)
