# Cross build for Linux on 64-bit ARM with Debian's GCC (g++-aarch64-linux-gnu). A dynamic
# program, the Debian package's, needs Debian's arm64 libraries beside the host's
# (dpkg --add-architecture arm64; libc6:arm64 libstdc++6:arm64).
set(ABSVAL_GNU_TYPE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
