# 64-bit little-endian POWER Linux with Debian's cross compiler and the
# ppc64el multiarch libraries, run under qemu-user: the ppc64el preset of
# CMakePresets.json (tools/install-deps ppc64el installs what it needs).
# long double is IBM's double-double there, not the x87 format, so the
# arithmetic is done on MPFR. Built as debian-multiarch.cmake says; the
# programs' loader is /lib64/ld64.so.2.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(RODHEAT_TRIPLE powerpc64le-linux-gnu)
set(RODHEAT_QEMU_NAME qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
