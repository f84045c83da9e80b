# 32-bit ARM Linux, hard-float (Debian's armhf, ARMv7 with VFP), with
# Debian's cross compiler and the armhf multiarch libraries, run under
# qemu-user: the armhf preset of CMakePresets.json (tools/install-deps armhf
# installs what it needs).
#
# long double is double there, so the arithmetic is done on MPFR, and the
# word is 32 bits. qemu-arm runs without -L: the programs' loader is the
# multiarch one, /lib/ld-linux-armhf.so.3, which the host holds at that very
# path, and it finds the multiarch libraries itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
find_program(RODHEAT_QEMU NAMES qemu-arm qemu-arm-static)
if(RODHEAT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_QEMU})
endif()
