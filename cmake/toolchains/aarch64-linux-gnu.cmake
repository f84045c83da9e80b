# AArch64 Linux with Debian's cross compiler and the arm64 multiarch
# libraries, run under qemu-user: the aarch64 preset of CMakePresets.json
# (tools/install-deps aarch64 installs what it needs).
#
# qemu-aarch64 runs without -L: the programs' loader is the multiarch one,
# /lib/ld-linux-aarch64.so.1, which the host holds at that very path, and it
# finds the multiarch libraries itself. (With -L /usr/aarch64-linux-gnu the
# cross package's loader meets the multiarch libc, and forked children hang.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
find_program(RODHEAT_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(RODHEAT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_QEMU})
endif()
