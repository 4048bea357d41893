# Cross build for Windows on 32-bit x86 with Debian's MinGW-w64 (g++-mingw-w64-i686-posix);
# the tests run under Wine. The posix-threads compilers, since GoogleTest needs std::mutex;
# the programs link their run-time statically, so they still need only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

include(${CMAKE_CURRENT_LIST_DIR}/../needs.cmake)
absval_needs(${CMAKE_CXX_COMPILER} g++-mingw-w64-i686-posix FOR_PROJECT)
absval_needs(wine "wine wine32:i386" ARCHITECTURE i386) # for the tests
