# The shell's tests as Windows programs: the window procedure, the show window and the loop
# against the scripted window services, and the scene in a GL context of a hidden window.
lf_add_gtest(window_proc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_proc_test.cpp
    LIBS lf_shell_proc lf_win32_scripted)
lf_add_gtest(show_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/show_window_test.cpp
    LIBS lf_shell_window lf_shell_proc lf_win32_scripted)
lf_add_gtest(main_loop_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_loop_test.cpp
    LIBS lf_shell_loop lf_shell_proc lf_win32_scripted)
lf_add_gtest(scene_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
    LIBS lf_scene lf_media lf_sound_still lf_pngtex lf_test_gl)
