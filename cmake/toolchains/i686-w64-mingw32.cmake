# 32-bit Windows with MinGW-w64 GCC (Debian: g++-mingw-w64-i686), run under
# Wine (Debian: wine32:i386): cmake -S . -B build-mingw32
# -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(RODHEAT_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
