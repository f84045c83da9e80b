# 64-bit IBM Z Linux (Debian's s390x), big-endian, run under qemu-user: the
# s390x preset of CMakePresets.json (tools/install-deps s390x installs what
# it needs). long double is IEEE binary128 there, so the arithmetic is done
# on MPFR. Built as debian-sysroot.cmake says: statically linked, MPFR and
# GMP from the unpacked packages.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(RODHEAT_DEBIAN_ARCH s390x)
set(RODHEAT_TRIPLE s390x-linux-gnu)
set(RODHEAT_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-sysroot.cmake)
