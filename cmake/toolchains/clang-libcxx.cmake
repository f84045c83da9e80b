# x86-64 Linux with clang and LLVM's C++ library, libc++ (the standard
# library of macOS, FreeBSD and Android), instead of GNU libstdc++: the
# libcxx preset of CMakePresets.json (tools/install-deps libcxx installs
# what it needs).
#
# A native build: the programs run directly. long double is the x87 format
# here, as with GCC, so the x87 path does the arithmetic. MPFR and GMP are C
# libraries and link as they are.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -stdlib=libc++)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -stdlib=libc++)

# The system's GoogleTest (libgtest-dev) is built against libstdc++, whose
# std::string and streams a libc++ program cannot share. It is never
# looked for, so the tests build GoogleTest from Debian's sources
# (/usr/src/googletest) with this compiler and library. The same goes for
# Google Benchmark, should the benchmarks be built.
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON)
