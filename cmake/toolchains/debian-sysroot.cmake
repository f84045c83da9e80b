# The part shared by the ports whose Debian architecture the machine cannot
# install libraries for (libc6 of that architecture is not the host's
# version): s390x, mips64el and armel. Included by their toolchain files,
# which set RODHEAT_DEBIAN_ARCH (Debian's name), RODHEAT_TRIPLE (the GNU
# triplet of the cross compiler and of the library directories) and
# RODHEAT_QEMU_NAME (the qemu-user program).
#
# The cross compiler brings its own C and C++ libraries. GoogleTest, MPFR
# and GMP are the architecture's Debian packages, unpacked by
# tools/install-deps ARCH into build-sysroot-ARCH of this clone, of which
# only the static archives and the headers are used. Every program is linked
# with -static, so qemu-user runs it without -L and without a loader:
# -static-pie cannot be linked there, as the cross C libraries have no
# rcrt1.o.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${RODHEAT_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RODHEAT_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RODHEAT_TRIPLE})
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

get_filename_component(RODHEAT_SYSROOT
                       ${CMAKE_CURRENT_LIST_DIR}/../../build-sysroot-${RODHEAT_DEBIAN_ARCH} ABSOLUTE)
if(NOT EXISTS ${RODHEAT_SYSROOT}/.packages)
  message(FATAL_ERROR "${RODHEAT_SYSROOT} is missing: tools/install-deps "
                      "${RODHEAT_DEBIAN_ARCH} unpacks the libraries there")
endif()
# Libraries, headers and GoogleTest's CMake files are looked for in the
# unpacked packages first; the host's own libraries (for the host's
# processor) are ignored above, and the headers that are the same
# everywhere (fast_float) are still found on the host.
list(APPEND CMAKE_FIND_ROOT_PATH ${RODHEAT_SYSROOT})
# gmp.h, which mpfr.h includes, is in the architecture's include directory.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${RODHEAT_SYSROOT}/usr/include/${RODHEAT_TRIPLE})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${RODHEAT_SYSROOT}/usr/include/${RODHEAT_TRIPLE})
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(RODHEAT_QEMU NAMES ${RODHEAT_QEMU_NAME} ${RODHEAT_QEMU_NAME}-static)
if(RODHEAT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_QEMU})
endif()
