# 32-bit ARM Linux, hard-float (Debian's armhf, ARMv7 with VFP), with
# Debian's cross compiler and the armhf multiarch libraries, run under
# qemu-user: the armhf and static-armhf presets of CMakePresets.json
# (tools/install-deps armhf installs what it needs). long double is double
# there, so the arithmetic is done on MPFR, and the word is 32 bits. Built
# as debian-multiarch.cmake says; the programs' loader is
# /lib/ld-linux-armhf.so.3.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(RODHEAT_TRIPLE arm-linux-gnueabihf)
set(RODHEAT_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
