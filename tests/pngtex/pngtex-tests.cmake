# The picture loader's tests that the Linux build (tests/pngtex) and the Windows build
# (tests/windows) both make, declared once here and included by each.
set(lf_pngtex_tests ${CMAKE_CURRENT_LIST_DIR})

# lf_add_png_loader_tests(loader [SUFFIX suffix] [PREFIX prefix]): against one loader library,
# its contract with pictures of the byte-by-byte writer (png_contract<SUFFIX>_test), and its
# texels of the PNG conformance pictures against the reference the libpng decode wrote
# (pngsuite_texels<SUFFIX>_test). PREFIX goes before each case's name, for a loader tested
# beside another.
function(lf_add_png_loader_tests loader)
    cmake_parse_arguments(ARG "" "SUFFIX;PREFIX" "" ${ARGN})
    lf_add_gtest(png_contract${ARG_SUFFIX}_test PREFIX "${ARG_PREFIX}"
        SOURCES ${lf_pngtex_tests}/png_contract_test.cpp ${lf_pngtex_tests}/texel_sums.cpp
        LIBS ${loader} lf_file_writers lf_test_gl)
    lf_add_gtest(pngsuite_texels${ARG_SUFFIX}_test PREFIX "${ARG_PREFIX}"
        SOURCES ${lf_pngtex_tests}/pngsuite_texels_test.cpp ${lf_pngtex_tests}/texel_sums.cpp
        LIBS ${loader} lf_test_gl)
endfunction()
