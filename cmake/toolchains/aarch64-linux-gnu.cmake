# AArch64 Linux with Debian's cross compiler and the arm64 multiarch
# libraries, run under qemu-user: the aarch64 and static-aarch64 presets of
# CMakePresets.json (tools/install-deps aarch64 installs what it needs).
# Built as debian-multiarch.cmake says; the programs' loader is
# /lib/ld-linux-aarch64.so.1.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(RODHEAT_TRIPLE aarch64-linux-gnu)
set(RODHEAT_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
