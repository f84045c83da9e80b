#include "extended.h"

#include <cfenv>

#include "x87_control.h"

namespace rodheat {

void InitFloatingPoint() {
  std::fesetenv(FE_DFL_ENV);
  // The x87 control word, set with the unit's own instructions, as no C
  // library header offers it on every x86 target. The default environment
  // above is the C runtime's own start-up choice: a 64-bit significand on
  // glibc and MinGW as built here, but 53 bits where the runtime starts as
  // MSVC's does (MinGW linked with CRT_fp8.o; tests/x87_start_test.cpp),
  // which this write alone mends.
  if constexpr (kX87Unit) WriteX87Control(kX87Extended);
}

}  // namespace rodheat
