# Cross build for Debian's armhf with its GCC (g++-arm-linux-gnueabihf), for the armhf package:
# ARMv7 code with hard-float calls, Debian's armhf baseline, which the Raspberry Pi 2 and later
# run, not the Pi 1 or Pi Zero. The tests run on the oldest processor of that baseline, the
# Pi 2's Cortex-A7. A dynamic program needs Debian's armhf libraries beside the host's
# (dpkg --add-architecture armhf; libc6:armhf libstdc++6:armhf).
set(ABSVAL_GNU_TYPE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
