# Windows x86-64 with MinGW-w64 GCC (Debian: g++-mingw-w64-x86-64), run
# under Wine (Debian: wine64): cmake -S . -B build-mingw64
# -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(RODHEAT_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
