# 64-bit little-endian MIPS Linux, n64 ABI (Debian's mips64el), run under
# qemu-user: the mips64el preset of CMakePresets.json (tools/install-deps
# mips64el installs what it needs). long double is IEEE binary128 there, so
# the arithmetic is done on MPFR. Built as debian-sysroot.cmake says:
# statically linked, MPFR and GMP from the unpacked packages.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(RODHEAT_DEBIAN_ARCH mips64el)
set(RODHEAT_TRIPLE mips64el-linux-gnuabi64)
set(RODHEAT_QEMU_NAME qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-sysroot.cmake)
