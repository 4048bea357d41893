# Cross build for Linux on 64-bit RISC-V with Debian's GCC (g++-riscv64-linux-gnu), for the
# release archive: RV64GC code with the lp64d calling convention, Debian's riscv64 baseline.
# The program is linked statically, and the test driver runs with the toolchain's own
# libraries, so the build needs no riscv64 libraries on the host, which Debian 12 has none of
# (riscv64 is an official Debian architecture from Debian 13 on).
set(ABSVAL_GNU_TYPE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
