# The window layer's one contract suite, declared once for the Linux registration (tests/window)
# and the Windows one (tests/windows): a test program for each backend, built from the suite
# (window_contract_test.cpp) and the backend's side (contract_<backend>.cpp).
# lf_add_window_contract(BACKEND LIBS libs... [NAME name]); the name is
# window_contract_<backend>_test unless given, and each case's name starts with "<backend>.".
function(lf_add_window_contract backend)
    cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
    set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    if(NOT ARG_NAME)
        set(ARG_NAME window_contract_${backend}_test)
    endif()
    lf_add_gtest(${ARG_NAME} SOURCES ${dir}/window_contract_test.cpp ${dir}/contract_${backend}.cpp
        LIBS ${ARG_LIBS} PREFIX ${backend}.)
endfunction()
