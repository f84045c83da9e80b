# 64-bit little-endian POWER Linux with Debian's cross compiler and the
# ppc64el multiarch libraries, run under qemu-user: the ppc64el preset of
# CMakePresets.json (tools/install-deps ppc64el installs what it needs).
#
# long double is IBM's double-double there, not the x87 format, so the
# arithmetic is done on MPFR. qemu-ppc64le runs without -L: the programs'
# loader is the multiarch one, /lib64/ld64.so.2, which the host holds at
# that very path, and it finds the multiarch libraries itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
find_program(RODHEAT_QEMU NAMES qemu-ppc64le qemu-ppc64le-static)
if(RODHEAT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_QEMU})
endif()
