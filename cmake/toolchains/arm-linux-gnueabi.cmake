# 32-bit ARM Linux, soft-float calling convention (Debian's armel, ARMv5TE
# and later), run under qemu-user: the armel preset of CMakePresets.json
# (tools/install-deps armel installs what it needs). long double is double
# there, so the arithmetic is done on MPFR, and the word is 32 bits. Built
# as debian-sysroot.cmake says: statically linked, MPFR and GMP from the
# unpacked packages.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(RODHEAT_DEBIAN_ARCH armel)
set(RODHEAT_TRIPLE arm-linux-gnueabi)
set(RODHEAT_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-sysroot.cmake)
