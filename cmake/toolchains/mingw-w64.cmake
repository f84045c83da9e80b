# What the two MinGW-w64 toolchain files share. The posix thread model's
# compilers are taken: their libstdc++ links statically with winpthread,
# and the program then needs no DLL beside it.
set(CMAKE_C_COMPILER ${RODHEAT_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RODHEAT_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RODHEAT_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RODHEAT_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs the programs and the tests, quietly (WINEDEBUG=-all): Debian's
# wine starts 64-bit programs with wine64 and 32-bit ones with wine32. The
# first run makes the Wine prefix (~/.wine, or WINEPREFIX).
find_program(RODHEAT_WINE NAMES wine wine64)
find_program(RODHEAT_ENV NAMES env)
if(RODHEAT_WINE AND RODHEAT_ENV)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RODHEAT_ENV} WINEDEBUG=-all ${RODHEAT_WINE})
endif()
