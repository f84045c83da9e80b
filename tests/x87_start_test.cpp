// Start-up in a process whose C runtime began with the x87 unit at a 53-bit
// significand, as MSVC's runtime does and MinGW's does when linked with
// CRT_fp8.o: this test program is linked so, the program itself is not.
// There the C library's default environment, fesetenv(FE_DFL_ENV), is the
// runtime's own start-up choice and keeps the 53 bits, so only the
// program's own write of the control word gives it 64.
#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#include "src/extended.h"
#include "src/number_format.h"
#include "src/x87_control.h"
#include "tests/known_runs.h"

namespace {

// The control word the runtime left, read before main and before any test.
const unsigned short kAtStart = rodheat::ReadX87Control();

unsigned short Precision(unsigned short control) {
  return control & rodheat::kX87PrecisionBits;
}

TEST(X87Start, StartUpSetsA64BitSignificandWhereTheRuntimeDoesNot) {
  // The runtime started at 53 bits, and its default environment stays
  // there: the case the program's own write is for.
  ASSERT_EQ(Precision(kAtStart), rodheat::kX87Precision53)
      << std::hex << kAtStart;
  std::fesetenv(FE_DFL_ENV);
  ASSERT_EQ(Precision(rodheat::ReadX87Control()), rodheat::kX87Precision53);

  rodheat::InitFloatingPoint();
  EXPECT_EQ(rodheat::ReadX87Control(), rodheat::kX87Extended)
      << std::hex << rodheat::ReadX87Control();
  // And the rows are the published ones: the value next to the last end
  // of a run that 53-bit intermediates would print otherwise.
  const rodheat_test::PrecisionRun& known = rodheat_test::kPrecisionRuns[0];
  volatile double first = known.first, last = known.last;
  volatile int sections = known.sections;
  char text[rodheat::kMaxNumberLength];
  const double value = rodheat::hardware::StepValue(
      first, first, last, rodheat::hardware::Coefficient(sections));
  EXPECT_EQ(std::string(text, rodheat::FormatNumber(value, 3, text)),
            known.text);
}

}  // namespace
