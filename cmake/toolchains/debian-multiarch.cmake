# The part shared by the ports built against the machine's Debian multiarch
# libraries of another architecture (aarch64, ppc64el, armhf) and run under
# qemu-user. Included by their toolchain files, which set
# CMAKE_SYSTEM_PROCESSOR, RODHEAT_TRIPLE (the GNU triplet of the cross
# compiler and of the library directories) and RODHEAT_QEMU_NAME (the
# qemu-user program).
#
# qemu runs the programs without -L: their loader is the multiarch one,
# which the host holds at that very path, and it finds the multiarch
# libraries itself. (With -L /usr/TRIPLE the cross package's loader meets
# the multiarch libc, and forked children hang.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${RODHEAT_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RODHEAT_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RODHEAT_TRIPLE})
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
find_program(RODHEAT_QEMU NAMES ${RODHEAT_QEMU_NAME} ${RODHEAT_QEMU_NAME}-static)
if(RODHEAT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_QEMU})
endif()
