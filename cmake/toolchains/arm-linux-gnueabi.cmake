# Cross build for Linux on 32-bit ARM with Debian's armel GCC (g++-arm-linux-gnueabi), for the
# release archive: ARMv5TE code with soft-float calls, which every 32-bit ARM Linux from
# ARMv5TE up runs (not ARMv4), the ARMv6 of the Raspberry Pi 1 and Pi Zero included. A static
# program carries its libraries, so the float convention of the system's own does not matter.
# The tests run on the oldest Raspberry Pi's processor, the Pi Zero's ARM1176; the program is
# static and the test driver runs with the toolchain's libraries, so this build needs no armel
# libraries on the host.
set(ABSVAL_GNU_TYPE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
