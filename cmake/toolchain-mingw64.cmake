# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads model): the show and its
# platform-neutral tests as Windows programs, the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(lf_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${lf_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${lf_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${lf_mingw_prefix}-windres)

# Libraries and headers come from the mingw-w64 sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${lf_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the built programs under Wine.
find_program(LF_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LF_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LF_WINE})
endif()
