# 32-bit Windows with MinGW-w64 GCC, run under Wine's 32-bit side: the
# mingw32 preset of CMakePresets.json (tools/install-deps mingw32 installs
# what it needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(RODHEAT_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
