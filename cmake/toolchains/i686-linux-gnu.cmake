# 32-bit x86 Linux with Debian's cross compiler and the i386 multiarch
# libraries: the i686 preset of CMakePresets.json (tools/install-deps i686
# installs what it needs).
#
# An x86-64 kernel runs the programs directly, so there is no emulator.
# The compiler does all double arithmetic on the x87 unit.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
