#include "src/extended.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "src/number_format.h"
#include "src/x87_control.h"
#include "tests/known_runs.h"

namespace {

using rodheat::Coefficient;
using rodheat::StepValue;

std::string Format(double value) {
  char text[rodheat::kMaxNumberLength];
  return std::string(text, rodheat::FormatNumber(value, 3, text));
}

// Runs where the first step's value next to the last end lies close to a
// rounding boundary of the sixth digit: only one rounding, from a 64-bit
// significand, gives the published text.
TEST(Extended, FirstStepNextToTheLastEnd) {
  for (const rodheat_test::PrecisionRun& c : rodheat_test::kPrecisionRuns) {
    const double a = Coefficient(c.sections);
    EXPECT_EQ(Format(StepValue(c.first, c.first, c.last, a)), c.text)
        << c.input;
  }
}

// A system (or a library before us) may leave the x87 unit rounding to 53
// bits; start-up must put it back to 64, or the precision cases change.
TEST(Extended, StartUpRestoresTheX87Precision) {
  if constexpr (!rodheat::kX87Unit || !rodheat::kHardwareExtended) {
    GTEST_SKIP() << "no x87 unit in use";
  } else {
    // Read at run time, so that nothing is folded at compile time.
    const rodheat_test::PrecisionRun& known = rodheat_test::kPrecisionRuns[0];
    volatile double first = known.first, last = known.last;
    volatile int sections = known.sections;
    auto elementNextToTheEnd = [&] {
      return Format(rodheat::hardware::StepValue(
          first, first, last, rodheat::hardware::Coefficient(sections)));
    };
    // Precision control is bits 8-9: 11 for 64 bits, 10 for 53.
    const unsigned short saved = rodheat::ReadX87Control();
    rodheat::WriteX87Control(
        static_cast<unsigned short>((saved & ~0x300u) | 0x200u));
    const std::string degraded = elementNextToTheEnd();
    rodheat::InitFloatingPoint();
    const unsigned short restored = rodheat::ReadX87Control();
    const std::string restoredText = elementNextToTheEnd();
    rodheat::WriteX87Control(saved);
    // The precision really was changed, and then put back.
    EXPECT_EQ(degraded, known.perOperationDouble);
    EXPECT_EQ(restoredText, known.text);
    // 64-bit precision, round to nearest, all six exceptions masked.
    EXPECT_EQ(restored & 0xf3f, 0x33f) << std::hex << restored;
  }
}

TEST(Extended, CoefficientCrossesTheStabilityLimitAt28) {
  EXPECT_EQ(Format(Coefficient(27)), "0.46656");
  EXPECT_LE(Coefficient(27), 0.5);
  EXPECT_EQ(Format(Coefficient(28)), "0.50176");
  EXPECT_GT(Coefficient(28), 0.5);
  EXPECT_EQ(Format(Coefficient(5)), "0.016");
}

// The largest numbers of sections, whose squares need all of a double's
// range of integers and more: each product rounded to 64 bits, then the
// result to double once.
TEST(Extended, CoefficientOfTheLargestNumbersOfSections) {
  EXPECT_EQ(Coefficient(INT_MAX), 0x1.4f8b5888f861bp+51);
  EXPECT_EQ(Coefficient(INT_MIN), 0x1.4f8b588e368f1p+51);
}

// The wide exponent keeps 2 * mid and the bracket finite; the result is
// finite whenever it fits a double, and overflows only on the final store.
TEST(Extended, ExponentRangeOnlyMattersOnTheStore) {
  const double big = std::numeric_limits<double>::max();
  const double a = Coefficient(5);  // 0.016
  const double inf = std::numeric_limits<double>::infinity();
  // (big - 2 * -big + big) = 4 big overflows a double, but times a and
  // plus -big it is back in range.
  const double back = StepValue(big, -big, big, a);
  EXPECT_TRUE(std::isfinite(back)) << std::hexfloat << back;
  EXPECT_EQ(Format(back), "-1.68264e+308");
  EXPECT_EQ(StepValue(big, -big, big, Coefficient(40)), inf);
  EXPECT_EQ(StepValue(-big, big, -big, Coefficient(40)), -inf);
}

TEST(Extended, ZerosInfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double a = Coefficient(10);
  // -0 - 2 * -0 is +0 under round to nearest, so equal negative zeros give +0.
  const double zero = StepValue(-0.0, -0.0, -0.0, a);
  EXPECT_EQ(zero, 0.0);
  EXPECT_FALSE(std::signbit(zero));
  EXPECT_TRUE(std::isnan(StepValue(inf, inf, inf, a)));  // inf - 2 inf
  EXPECT_EQ(StepValue(0.0, 1.0, inf, a), inf);
  EXPECT_EQ(StepValue(-inf, 1.0, 0.0, a), -inf);
  EXPECT_TRUE(std::isnan(StepValue(nan, 1.0, 1.0, a)));
}

TEST(Extended, SubnormalResultIsRoundedOnce) {
  // mid + (0 - 2 mid + 0) * a = mid (1 - 2a): the smallest subnormal times
  // 0.968 rounds back to itself, and 3 of them to 3 * 0.968 = 2.904 -> 3.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double a = Coefficient(5);
  EXPECT_EQ(StepValue(0.0, tiny, 0.0, a), tiny);
  EXPECT_EQ(StepValue(0.0, 3 * tiny, 0.0, a), 3 * tiny);
  // Near the bottom of the normal range the result lands below it.
  const double least = std::numeric_limits<double>::min();
  const double below = StepValue(0.0, least, 0.0, a);
  EXPECT_LT(below, least);
  EXPECT_GT(below, 0.0);
}

}  // namespace
