# What every cross build for Linux with Debian's GCC shares, included by the toolchain files
# once they have set ABSVAL_GNU_TYPE (the compiler's prefix and its folder under /usr),
# CMAKE_SYSTEM_PROCESSOR and CMAKE_CROSSCOMPILING_EMULATOR. The tests run under qemu's
# user-mode emulator, named as the emulator since no system here starts such a program by
# itself.
set(CMAKE_SYSTEM_NAME Linux)
include(${CMAKE_CURRENT_LIST_DIR}/../needs.cmake)
absval_needs(${ABSVAL_GNU_TYPE}-g++ g++-${ABSVAL_GNU_TYPE} FOR_PROJECT)
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
absval_needs(${emulator} qemu-user-static) # for the tests
# qemu takes the libraries a dynamically linked test program loads from the toolchain's folder,
# those it was linked with, so that the tests need no libraries of the target installed.
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L /usr/${ABSVAL_GNU_TYPE})

set(CMAKE_C_COMPILER ${ABSVAL_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${ABSVAL_GNU_TYPE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ABSVAL_GNU_TYPE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
