# The shell's tests against the scripted window services, declared once for the Linux
# registration (tests/shell) and the Windows one (tests/windows): the show's own code, with the
# show's other parts replaced at link time where a test needs to watch them.
function(lf_add_shell_tests)
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    lf_add_gtest(window_proc_test SOURCES ${dir}/window_proc_test.cpp
        LIBS lf_shell_proc lf_window_scripted)
    lf_add_gtest(show_window_test SOURCES ${dir}/show_window_test.cpp
        LIBS lf_shell_window lf_shell_proc lf_window_scripted)
    lf_add_gtest(main_loop_test SOURCES ${dir}/main_loop_test.cpp
        LIBS lf_shell_loop lf_shell_proc lf_window_scripted)
endfunction()
