# Windows x86-64 with MinGW-w64 GCC, run under Wine: the mingw64 preset of
# CMakePresets.json (tools/install-deps mingw64 installs what it needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(RODHEAT_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
