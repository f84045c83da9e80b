#include "src/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "src/number_format.h"
#include "tests/bits.h"
#include "tests/sweep.h"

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
  struct Case {
    int sections;
    double first, last;
    const char* text;
  };
  const Case cases[] = {
      {40, -590.727, 972.273, "1009.79"},
      {40, 778.495, -958.38, "-1000.07"},
      {45, 10.503, -886.872, "-1152.49"},
  };
  for (const Case& c : cases) {
    const double a = Coefficient(c.sections);
    EXPECT_EQ(Format(StepValue(c.first, c.first, c.last, a)), c.text)
        << c.sections << " " << c.first << " " << c.last;
  }
}

// The x87 control word, read and written with the instructions themselves:
// the same on Linux and Windows (MinGW), where no C library header offers
// it. Precision control is bits 8-9: 11 for 64 bits, 10 for 53.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
constexpr bool kX87Unit = true;
unsigned short ReadX87Control() {
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}
void WriteX87Control(unsigned short control) {
  __asm__ volatile("fldcw %0" : : "m"(control));
}
#else
constexpr bool kX87Unit = false;
unsigned short ReadX87Control() { return 0; }
void WriteX87Control(unsigned short) {}
#endif

// A system (or a library before us) may leave the x87 unit rounding to 53
// bits; start-up must put it back to 64, or the precision cases change.
TEST(Extended, StartUpRestoresTheX87Precision) {
  if constexpr (!kX87Unit || !rodheat::kHardwareExtended) {
    GTEST_SKIP() << "no x87 unit in use";
  } else {
    // Read at run time, so that nothing is folded at compile time.
    volatile double first = -590.727, last = 972.273;
    volatile int sections = 40;
    auto elementNextToTheEnd = [&] {
      return Format(rodheat::hardware::StepValue(
          first, first, last, rodheat::hardware::Coefficient(sections)));
    };
    const unsigned short saved = ReadX87Control();
    WriteX87Control(static_cast<unsigned short>((saved & ~0x300u) | 0x200u));
    const std::string degraded = elementNextToTheEnd();
    rodheat::InitFloatingPoint();
    const unsigned short restored = ReadX87Control();
    const std::string restoredText = elementNextToTheEnd();
    WriteX87Control(saved);
    EXPECT_EQ(degraded, "1009.78");  // the precision really was changed
    EXPECT_EQ(restoredText, "1009.79");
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
  EXPECT_TRUE(std::isfinite(Coefficient(std::numeric_limits<int>::max())));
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

// ---------------------------------------------------------------------------
// Differential: the MPFR path against the x87 one, on operands drawn to hit
// the hard cases. A failure prints the operands in hexfloat.

#ifdef RODHEAT_HAVE_MPFR
namespace {

using rodheat_test::Bits;
using rodheat_test::FromBits;
namespace hw = rodheat::hardware;
namespace sw = rodheat::software;

const double kDefaultNaN = FromBits(0xFFF8000000000000u);

// `x` rounded to double. Where double arithmetic runs on the x87 unit
// (32-bit x86), GCC may keep a computed operand in a register with its
// 64-bit significand and hand it, inlined, to the hardware path unrounded,
// while the MPFR path receives the double: both must see the same operand.
double Rounded(double x) {
  volatile double stored = x;
  return stored;
}

// Equal bits; where an operand is a NaN with another payload, x87 passes
// the payload on and MPFR cannot, so both being NaN is enough.
bool Agree(double hard, double soft, bool foreignNaN) {
  if (foreignNaN && std::isnan(hard)) return std::isnan(soft);
  return Bits(hard) == Bits(soft);
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  // One of several kinds of triple with a coefficient, in turn.
  void Draw(std::uint64_t k, double* left, double* mid, double* right,
            double* a) {
    DrawUnrounded(k, left, mid, right, a);
    for (double* x : {left, mid, right, a}) *x = Rounded(*x);
  }

 private:
  void DrawUnrounded(std::uint64_t k, double* left, double* mid, double* right,
                     double* a) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> small(-64, 64);
    std::uniform_int_distribution<int> sections(1, INT_MAX);
    std::uniform_int_distribution<int> exponent(-1074, 1023);
    *a = k % 2 == 0 ? hw::Coefficient(sections(random_))
                    : std::ldexp(1 + unit(random_), exponent(random_) / 20);
    switch (k % 6) {
      case 0:  // any bits at all: NaNs with payloads, infinities, subnormals
        *left = FromBits(random_());
        *mid = FromBits(random_());
        *right = FromBits(random_());
        *a = FromBits(random_());
        break;
      case 1: {  // results a few ulps apart: exact ties and near-ties of the
                 // final rounding, and of the 64-bit rounding before it
        const double m = std::ldexp(1 + unit(random_), exponent(random_) / 4);
        const double ulp = std::nextafter(m, HUGE_VAL) - m;
        *mid = m;
        *left = m + small(random_) * ulp;
        *right = m + small(random_) * ulp;
        *a = std::ldexp(1.0, small(random_) / 4) * (k % 4 == 1 ? 1 : 0.75);
        break;
      }
      case 2: {  // heavy cancellation in the bracket
        const double m = std::ldexp(1 + unit(random_), exponent(random_) / 3);
        *mid = m;
        *right = m * (1 + unit(random_));
        *left =
            2 * m - *right + std::ldexp(unit(random_), exponent(random_) / 3);
        break;
      }
      case 3:  // huge magnitudes: overflow to infinity on the store only
        *left = DBL_MAX * (unit(random_) * 2 - 1);
        *mid = DBL_MAX * (unit(random_) * 2 - 1);
        *right = DBL_MAX * (unit(random_) * 2 - 1);
        break;
      case 4:  // tiny magnitudes: subnormal results
        *left = std::ldexp(unit(random_) * 2 - 1, -1022 - small(random_) / 2);
        *mid = std::ldexp(unit(random_) * 2 - 1, -1022 - small(random_) / 2);
        *right = std::ldexp(unit(random_) * 2 - 1, -1022 - small(random_) / 2);
        *a = unit(random_);
        break;
      default: {  // the specials, mixed into ordinary values
        const double specials[] = {0.0,          -0.0,        HUGE_VAL,
                                   -HUGE_VAL,    kDefaultNaN, DBL_MAX,
                                   DBL_TRUE_MIN, 1.5};
        std::uniform_int_distribution<int> pick(0, 7);
        *left = specials[pick(random_)];
        *mid = specials[pick(random_)];
        *right = specials[pick(random_)];
        if (k % 12 == 5) *a = specials[pick(random_)];
        break;
      }
    }
  }

  std::mt19937_64 random_;
};

TEST(ExtendedSweep, StepValueMatchesTheHardware) {
  if constexpr (!rodheat::kHardwareExtended) {
    GTEST_SKIP() << "no x87 long double to compare with";
  }
  Operands operands(20261220);
  int failures = 0;
  const std::uint64_t cases = rodheat_test::SweepCases();
  for (std::uint64_t k = 0; k < cases && failures < 10; ++k) {
    double left, mid, right, a;
    operands.Draw(k, &left, &mid, &right, &a);
    const double hard = hw::StepValue(left, mid, right, a);
    const double soft = sw::StepValue(left, mid, right, a);
    bool foreignNaN = false;
    for (double x : {left, mid, right, a}) {
      foreignNaN |= std::isnan(x) && Bits(x) != Bits(kDefaultNaN);
    }
    if (!Agree(hard, soft, foreignNaN)) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << "case " << k << ": StepValue(" << left
                    << ", " << mid << ", " << right << ", " << a << "): x87 "
                    << hard << ", MPFR " << soft;
    }
  }
}

TEST(ExtendedSweep, CoefficientMatchesTheHardware) {
  if constexpr (!rodheat::kHardwareExtended) {
    GTEST_SKIP() << "no x87 long double to compare with";
  }
  // Every number of sections up to 200000, then random ones up to INT_MAX;
  // a sweep of a billion cases or more takes every one from 1 to INT_MAX.
  const std::uint64_t cases = rodheat_test::SweepCases();
  const bool everyOne = cases >= 1000000000;
  const std::uint64_t count = everyOne ? INT_MAX : cases;
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> sections(1, INT_MAX);
  int failures = 0;
  for (std::uint64_t k = 1; k <= count && failures < 10; ++k) {
    const int s =
        everyOne || k <= 200000 ? static_cast<int>(k) : sections(random);
    if (Bits(hw::Coefficient(s)) != Bits(sw::Coefficient(s))) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << "Coefficient(" << s << "): x87 "
                    << hw::Coefficient(s) << ", MPFR " << sw::Coefficient(s);
    }
  }
}

}  // namespace
#endif
