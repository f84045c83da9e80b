#include "tests/soft_extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/extended.h"
#include "tests/bits.h"
#include "tests/known_runs.h"
#include "tests/reference.h"
#include "tests/sweep.h"

namespace rodheat_test {
namespace soft {

// How gtest shows an Extended: class, sign, significand and exponent in
// hex, and the value it stands for.
void PrintTo(const Extended& x, std::ostream* os) {
  switch (x.cls) {
    case Extended::Class::kNaN:
      *os << "NaN";
      return;
    case Extended::Class::kInfinity:
      *os << (x.sign ? "-inf" : "+inf");
      return;
    case Extended::Class::kZero:
      *os << (x.sign ? "-0" : "+0");
      return;
    case Extended::Class::kFinite:
      *os << (x.sign ? "-" : "+") << "0x" << std::hex << x.sig << std::dec
          << " * 2^(" << x.exp << " - 63)";
      return;
  }
}

}  // namespace soft
}  // namespace rodheat_test

namespace {

using rodheat_test::soft::Add;
using rodheat_test::soft::Extended;
using rodheat_test::soft::Finite;
using rodheat_test::soft::FromDouble;
using rodheat_test::soft::FromInt;
using rodheat_test::soft::Infinity;
using rodheat_test::soft::Multiply;
using rodheat_test::soft::NaN;
using rodheat_test::soft::Subtract;
using rodheat_test::soft::ToDouble;
using rodheat_test::soft::Zero;
namespace soft = rodheat_test::soft;
using rodheat_test::Bits;
using rodheat_test::FromBits;

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
constexpr std::uint64_t kDefaultNaNBits = 0xFFF8000000000000u;

std::string Hex(double x) {
  std::ostringstream text;
  text << std::hexfloat << x << " (0x" << std::hex << Bits(x) << ")";
  return text.str();
}

// Equal bits, with every NaN (which the program prints as "nan" whatever
// its bits) shown as the same.
#define EXPECT_SAME_DOUBLE(expected, actual) \
  EXPECT_EQ(Bits(expected), Bits(actual))    \
      << "expected " << Hex(expected) << ", got " << Hex(actual)

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = FromBits(kDefaultNaNBits);

// 1, and 1 + 2^-63, the next 64-bit value up.
const Extended kOne = Finite(false, kTop, 0);
const Extended kOnePlusUlp = Finite(false, kTop + 1, 0);

// ---------------------------------------------------------------------------
// Conversions in: exact, normalised.

TEST(SoftExtendedConversion, DoublesAndIntsComeInExactly) {
  struct Case {
    Extended in;
    Extended expected;
  };
  const Case cases[] = {
      {FromDouble(1.0), kOne},
      {FromDouble(-1.5), Finite(true, kTop | kTop >> 1, 0)},
      {FromDouble(DBL_MAX), Finite(false, kAllOnes << 11, 1023)},
      {FromDouble(DBL_MIN), Finite(false, kTop, -1022)},
      // Subnormal doubles are normalised: the smallest one is 2^-1074, the
      // largest (2^52 - 1) * 2^-1074.
      {FromDouble(FromBits(1)), Finite(false, kTop, -1074)},
      {FromDouble(FromBits(0x000FFFFFFFFFFFFFu)),
       Finite(false, kAllOnes << 12, -1023)},
      {FromDouble(FromBits(0x8000000000000003u)),
       Finite(true, kTop | kTop >> 1, -1073)},
      {FromDouble(0.0), Zero(false)},
      {FromDouble(-0.0), Zero(true)},
      {FromDouble(kInf), Infinity(false)},
      {FromDouble(-kInf), Infinity(true)},
      {FromDouble(kNaN), NaN()},
      {FromDouble(FromBits(0x7FF0000000000001u)), NaN()},  // signalling
      {FromInt(0), Zero(false)},
      {FromInt(1), kOne},
      {FromInt(2), Finite(false, kTop, 1)},
      {FromInt(-3), Finite(true, kTop | kTop >> 1, 1)},
      {FromInt(INT_MAX), Finite(false, kAllOnes << 33, 30)},
      {FromInt(INT_MIN), Finite(true, kTop, 31)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.in, c.expected);
}

// Every double goes through FromDouble and ToDouble unchanged (NaNs become
// the default NaN).
TEST(SoftExtendedConversion, DoublesRoundTrip) {
  const std::uint64_t patterns[] = {
      0x0000000000000000u, 0x8000000000000000u, 0x0000000000000001u,
      0x800FFFFFFFFFFFFFu, 0x0010000000000000u, 0x3FF0000000000001u,
      0x7FEFFFFFFFFFFFFFu, 0xFFEFFFFFFFFFFFFFu, 0x7FF0000000000000u,
      0xFFF0000000000000u, 0x4005BF0A8B145769u, 0x0008000000000000u,
  };
  for (std::uint64_t bits : patterns) {
    EXPECT_EQ(Bits(ToDouble(FromDouble(FromBits(bits)))), bits)
        << std::hex << bits;
  }
  std::mt19937_64 random(7);
  for (int k = 0; k < 10000; ++k) {
    const double x = FromBits(random());
    const double back = ToDouble(FromDouble(x));
    if (std::isnan(x)) {
      EXPECT_EQ(Bits(back), kDefaultNaNBits) << Hex(x);
    } else {
      EXPECT_EQ(Bits(back), Bits(x)) << Hex(x);
    }
  }
}

// ---------------------------------------------------------------------------
// Rounding to 64 bits: ties to even, the sticky bit, carries.

struct OperationCase {
  const char* what;
  Extended (*operation)(Extended, Extended);
  Extended x, y, expected;
};

void ExpectOperations(const std::vector<OperationCase>& cases) {
  for (const OperationCase& c : cases) {
    EXPECT_EQ(c.operation(c.x, c.y), c.expected) << c.what;
  }
}

TEST(SoftExtendedRounding, TiesGoToEvenAtTheSixtyFourthBit) {
  ExpectOperations({
      // 1 + 2^-64 is halfway between 1 and 1 + 2^-63: down to the even 1.
      {"1 + 2^-64", Add, kOne, Finite(false, kTop, -64), kOne},
      // (1 + 2^-63) + 2^-64: halfway again, up to the even 1 + 2^-62.
      {"(1 + 2^-63) + 2^-64", Add, kOnePlusUlp, Finite(false, kTop, -64),
       Finite(false, kTop + 2, 0)},
      {"-(1 + 2^-63) - 2^-64", Subtract, Finite(true, kTop + 1, 0),
       Finite(false, kTop, -64), Finite(true, kTop + 2, 0)},
      // Just above the half: up.
      {"1 + 2^-64 (1 + 2^-63)", Add, kOne, Finite(false, kTop + 1, -64),
       kOnePlusUlp},
      // Far below the last place, in either direction: 1.
      {"1 + 2^-200", Add, kOne, Finite(false, kTop, -200), kOne},
      {"1 - 2^-200", Subtract, kOne, Finite(false, kTop, -200), kOne},
      // Below 1 the last place is 2^-64: 1 - 2^-65 is halfway between
      // 1 - 2^-64 (odd) and 1 (even).
      {"1 - 2^-65", Subtract, kOne, Finite(false, kTop, -65), kOne},
      // (1 + 3 * 2^-63) * 3 = 3 + 9 * 2^-63 = 3 + 4.5 * 2^-62: halfway,
      // down to the even 3 + 4 * 2^-62 (half away from zero gives 5).
      {"(1 + 3 * 2^-63) * 3", Multiply, Finite(false, kTop + 3, 0), FromInt(3),
       Finite(false, (kTop | kTop >> 1) + 4, 1)},
      // (1 + 2^-63) * 3 = 3 + 1.5 * 2^-62: halfway, up to the even
      // 3 + 2 * 2^-62.
      {"(1 + 2^-63) * 3", Multiply, kOnePlusUlp, FromInt(3),
       Finite(false, (kTop | kTop >> 1) + 2, 1)},
  });
}

// The bits below the round bit decide between a tie and more than a half.
TEST(SoftExtendedRounding, StickyBitsBreakTies) {
  ExpectOperations({
      // 1 - 2^-65 (1 + 2^-63): the subtrahend's last bit, 2^-128, falls
      // outside the 128 bits it is aligned in and survives only as the
      // sticky bit; it puts the difference below the tie of "1 - 2^-65",
      // so it goes down to 1 - 2^-64.
      {"1 - 2^-65 (1 + 2^-63)", Subtract, kOne, Finite(false, kTop + 1, -65),
       Finite(false, kAllOnes, -1)},
      // The same beyond every bit of the alignment: 1 - 2^-129 (1 + 2^-63)
      // is far within half the last place below 1 (2^-65): 1.
      {"1 - 2^-129 (1 + 2^-63)", Subtract, kOne, Finite(false, kTop + 1, -129),
       kOne},
      // (1 + 2^-63) (1.5 + 2^-63) = 1.5 + 2.5 * 2^-63 + 2^-126: the 2^-126
      // lifts it above the tie, to 1.5 + 3 * 2^-63.
      {"(1 + 2^-63) (1.5 + 2^-63)", Multiply, kOnePlusUlp,
       Finite(false, (kTop | kTop >> 1) + 1, 0),
       Finite(false, (kTop | kTop >> 1) + 3, 0)},
      // (1 - 2^-64) (1 + 2^-63) = 1 + 2^-64 - 2^-127: the round bit is
      // clear and every bit below it set, just short of the tie: 1.
      {"(1 - 2^-64) (1 + 2^-63)", Multiply, Finite(false, kAllOnes, -1),
       kOnePlusUlp, kOne},
  });
}

TEST(SoftExtendedRounding, CarriesIntoANewExponent) {
  ExpectOperations({
      // The sum itself reaches the next binade: 1.5 + 1.5 = 3, and
      // (2 - 2^-63) + (2 - 2^-63) = 4 - 2^-62, both exact.
      {"1.5 + 1.5", Add, FromDouble(1.5), FromDouble(1.5), FromInt(3)},
      {"(2 - 2^-63) + (2 - 2^-63)", Add, Finite(false, kAllOnes, 0),
       Finite(false, kAllOnes, 0), Finite(false, kAllOnes, 1)},
      {"(2 - 2^-63) + 2^-63", Add, Finite(false, kAllOnes, 0),
       Finite(false, kTop, -63), FromInt(2)},
      // Rounding up an all-ones significand: (2 - 2^-63) + 2^-64 is a tie
      // going up to the even 2.
      {"(2 - 2^-63) + 2^-64", Add, Finite(false, kAllOnes, 0),
       Finite(false, kTop, -64), FromInt(2)},
      // The carry shifts the sum right by one; the bit shifted out is the
      // round bit. (1 + 2^-63) + (2 - 2^-63) = 3: it is 0, exact.
      {"(1 + 2^-63) + (2 - 2^-63)", Add, kOnePlusUlp,
       Finite(false, kAllOnes, 0), FromInt(3)},
      // (1 + 2^-63) + (2 - 2^-62) = 3 - 2^-63, and in [2, 4) the last place
      // is 2^-62: a tie between 3 - 2^-62 (odd) and 3 (even).
      {"(1 + 2^-63) + (2 - 2^-62)", Add, kOnePlusUlp,
       Finite(false, kAllOnes - 1, 0), FromInt(3)},
      // A product below 2^127 shifted left one place, then rounded up to
      // the next binade: (1 + 2^-63) (2 - 2^-62) = 2 - 2^-124.
      {"(1 + 2^-63) (2 - 2^-62)", Multiply, kOnePlusUlp,
       Finite(false, kAllOnes - 1, 0), FromInt(2)},
  });
}

// A difference that cancels the leading bits is exact, and x - x is +0.
TEST(SoftExtendedRounding, CancellationIsExact) {
  ExpectOperations({
      {"(1 + 2^-63) - 1", Subtract, kOnePlusUlp, kOne,
       Finite(false, kTop, -63)},
      {"1 - (1 + 2^-63)", Subtract, kOne, kOnePlusUlp, Finite(true, kTop, -63)},
      // (2 - 2^-63) - (1 + 2^-63) = 1 - 2^-62, a place below 1.
      {"(2 - 2^-63) - (1 + 2^-63)", Subtract, Finite(false, kAllOnes, 0),
       kOnePlusUlp, Finite(false, kAllOnes - 3, -1)},
      // Operands one place apart: 1 - (1 - 2^-64) = 2^-64, nothing lost.
      {"1 - (1 - 2^-64)", Subtract, kOne, Finite(false, kAllOnes, -1),
       Finite(false, kTop, -64)},
      {"x - x", Subtract, Finite(true, kTop + 12345, 700),
       Finite(true, kTop + 12345, 700), Zero(false)},
      {"x + -x", Add, Finite(true, kAllOnes, -2000),
       Finite(false, kAllOnes, -2000), Zero(false)},
  });
}

// ---------------------------------------------------------------------------
// Special classes and signed zeros, as IEEE 754 has them under round to
// nearest.

TEST(SoftExtendedSpecials, OperationsOnZerosInfinitiesAndNaNs) {
  const Extended two = FromInt(2);
  ExpectOperations({
      {"+0 + -0", Add, Zero(false), Zero(true), Zero(false)},
      {"-0 + +0", Add, Zero(true), Zero(false), Zero(false)},
      {"-0 + -0", Add, Zero(true), Zero(true), Zero(true)},
      {"-0 - +0", Subtract, Zero(true), Zero(false), Zero(true)},
      {"-0 - -0", Subtract, Zero(true), Zero(true), Zero(false)},
      {"-0 + 2", Add, Zero(true), two, two},
      {"2 - +0", Subtract, two, Zero(false), two},
      {"-0 * 2", Multiply, Zero(true), two, Zero(true)},
      {"-0 * -2", Multiply, Zero(true), Finite(true, kTop, 1), Zero(false)},
      {"+0 * -2", Multiply, Zero(false), Finite(true, kTop, 1), Zero(true)},
      {"inf + 2", Add, Infinity(false), two, Infinity(false)},
      {"2 - inf", Subtract, two, Infinity(false), Infinity(true)},
      {"inf + inf", Add, Infinity(false), Infinity(false), Infinity(false)},
      {"inf - inf", Subtract, Infinity(false), Infinity(false), NaN()},
      {"-inf + inf", Add, Infinity(true), Infinity(false), NaN()},
      {"-inf - inf", Subtract, Infinity(true), Infinity(false), Infinity(true)},
      {"inf * -2", Multiply, Infinity(false), Finite(true, kTop, 1),
       Infinity(true)},
      {"-inf * -inf", Multiply, Infinity(true), Infinity(true),
       Infinity(false)},
      {"inf * 0", Multiply, Infinity(false), Zero(false), NaN()},
      {"-0 * inf", Multiply, Zero(true), Infinity(false), NaN()},
      {"NaN + 2", Add, NaN(), two, NaN()},
      {"inf - NaN", Subtract, Infinity(false), NaN(), NaN()},
      {"0 * NaN", Multiply, Zero(false), NaN(), NaN()},
  });
}

TEST(SoftExtendedSpecials, StepValueOnZerosInfinitiesAndNaNs) {
  struct Case {
    double left, mid, right, a, expected;
  };
  const Case cases[] = {
      // -0 - 2 * -0 is -0 + +0 = +0, and so on to +0.
      {-0.0, -0.0, -0.0, 0.25, 0.0},
      // mid = -0 plus a +0 product is +0; plus a -0 product, -0.
      {0.0, -0.0, 0.0, 0.25, 0.0},
      {0.0, -0.0, 0.0, -0.25, -0.0},
      // left - 0 = -0 - +0 = -0, + -0 = -0, times a positive a: -0; then
      // +0 + -0 = +0.
      {-0.0, 0.0, -0.0, 0.25, 0.0},
      // mid + (-mid) is +0, whichever sign mid has.
      {0.0, 1.0, 0.0, 0.5, 0.0},
      {0.0, -1.0, 0.0, 0.5, 0.0},
      // mid + 0 * a keeps mid, -0 included.
      {-0.0, -0.0, 0.0, 0.0, 0.0},
      {3.0, 1.5, 0.0, 0.0, 1.5},
      {-7.0, -0.0, 7.0, -0.0, -0.0},
      // Infinities propagate; opposite ones meet as NaN.
      {0.0, 1.0, kInf, 0.25, kInf},
      {-kInf, 1.0, 0.0, 0.25, -kInf},
      {kInf, kInf, kInf, 0.25, kNaN},  // inf - 2 inf
      {kInf, 1.0, -kInf, 0.25, kNaN},  // inf + -inf
      {1.0, 2.0, 1.0, kInf, -kInf},    // 2 + (-2 * inf)
      {1.0, 1.0, 1.0, kInf, kNaN},     // 1 + 0 * inf
      {1.0, kInf, 1.0, 0.25, kNaN},    // inf + (-inf * a)
      {1.0, kInf, 1.0, -0.25, kInf},   // inf + (-inf * -a)
      {1.0, kInf, 1.0, 0.0, kNaN},     // -inf * 0
      // NaN anywhere gives the default NaN.
      {kNaN, 1.0, 1.0, 0.25, kNaN},
      {1.0, FromBits(0x7FF8000000000123u), 1.0, 0.25, kNaN},
      {1.0, 1.0, 1.0, FromBits(0x7FF0000000000001u), kNaN},
  };
  for (const Case& c : cases) {
    EXPECT_SAME_DOUBLE(c.expected, soft::StepValue(c.left, c.mid, c.right, c.a))
        << " for " << Hex(c.left) << ", " << Hex(c.mid) << ", " << Hex(c.right)
        << ", " << Hex(c.a);
  }
}

// ---------------------------------------------------------------------------
// Rounding to double: once, from the 64-bit value.

TEST(SoftExtendedToDouble, RoundsToNearestEvenAtEachPrecision) {
  struct Case {
    const char* what;
    Extended x;
    double expected;
  };
  const Case cases[] = {
      // Normal: 11 bits go. A half of the last place ties to even.
      {"1 + 2^-53", Finite(false, kTop + (1u << 10), 0), 1.0},
      {"1 + 2^-52 + 2^-53", Finite(false, kTop + (3u << 10), 0),
       0x1.0000000000002p+0},
      {"1 + 2^-53 + 2^-63", Finite(false, kTop + (1u << 10) + 1, 0),
       0x1.0000000000001p+0},
      {"1 + 2^-53 - 2^-63", Finite(false, kTop + (1u << 10) - 1, 0), 1.0},
      {"-(1 + 2^-53 + 2^-63)", Finite(true, kTop + (1u << 10) + 1, 0),
       -0x1.0000000000001p+0},
      // Rounding up carries into the exponent: 2^53 - 2^-11 -> 2^53.
      {"2^53 - 2^-11", Finite(false, kAllOnes, 52), 0x1p53},
      // The top of the range: DBL_MAX + half its last place is a tie with
      // 2^1024, which is even: infinity. Anything less: DBL_MAX.
      {"DBL_MAX + 2^970", Finite(false, kAllOnes << 10, 1023), kInf},
      {"DBL_MAX + 2^970 - 2^960", Finite(false, (kAllOnes << 10) - 1, 1023),
       DBL_MAX},
      {"-(DBL_MAX + 2^970)", Finite(true, kAllOnes << 10, 1023), -kInf},
      {"2^1024", Finite(false, kTop, 1024), kInf},
      {"-2^2050", Finite(true, kTop, 2050), -kInf},
      // Subnormal: the last place is 2^-1074 whatever the exponent.
      {"1.5 * 2^-1074", Finite(false, kTop | kTop >> 1, -1074), FromBits(2)},
      {"2.5 * 2^-1074", Finite(false, kTop | kTop >> 2, -1073), FromBits(2)},
      {"2.5 * 2^-1074 + 2^-1136", Finite(false, (kTop | kTop >> 2) + 1, -1073),
       FromBits(3)},
      {"2^-1075", Finite(false, kTop, -1075), 0.0},
      {"2^-1075 (1 + 2^-63)", Finite(false, kTop + 1, -1075), FromBits(1)},
      {"-2^-1075 (1 + 2^-63)", Finite(true, kTop + 1, -1075), -FromBits(1)},
      {"(2 - 2^-63) * 2^-1076", Finite(false, kAllOnes, -1076), 0.0},
      {"-2^-2148", Finite(true, kTop, -2148), -0.0},
      // The largest subnormal, and the ties and carries next to DBL_MIN.
      {"2^-1022 - 2^-1074", Finite(false, kAllOnes << 12, -1023),
       FromBits(0x000FFFFFFFFFFFFFu)},
      {"2^-1022 - 2^-1075", Finite(false, kAllOnes << 11, -1023), DBL_MIN},
      {"2^-1022 - 2^-1086", Finite(false, kAllOnes, -1023), DBL_MIN},
      {"2^-1022 + 2^-1075", Finite(false, kTop + (1u << 10), -1022), DBL_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_SAME_DOUBLE(c.expected, ToDouble(c.x)) << " for " << c.what;
  }
  EXPECT_EQ(Bits(ToDouble(NaN())), kDefaultNaNBits);
  EXPECT_EQ(Bits(ToDouble(Zero(true))), Bits(-0.0));
  EXPECT_EQ(Bits(ToDouble(Infinity(true))), Bits(-kInf));
}

// ---------------------------------------------------------------------------
// The whole step, where rounding twice (to 64 bits, then to double) gives
// another double than rounding the exact value once would, and where the
// wide exponent keeps intermediates finite.

struct StepCase {
  const char* what;
  double left, mid, right, a;
  double expected;
};

void ExpectSteps(const std::vector<StepCase>& cases) {
  for (const StepCase& c : cases) {
    EXPECT_SAME_DOUBLE(c.expected, soft::StepValue(c.left, c.mid, c.right, c.a))
        << " for " << c.what;
  }
}

TEST(SoftExtendedStep, RoundsTwiceWhereOnceWouldDiffer) {
  ExpectSteps({
      // left = 2 mid, so the bracket is right and the result mid + right a.
      // 1 + 2^-53 + 2^-70 rounds to 64 bits as 1 + 2^-53, a tie for the
      // double: 1. Rounded once it would be above the tie: 1 + 2^-52.
      {"1 + 2^-53 + 2^-70", 2.0, 1.0, 0x1.00002p-53, 1.0, 1.0},
      // (1 + 2^-52) + 2^-53 - 2^-70: 64 bits make it the tie, even goes
      // up to 1 + 2^-51; once, it would go down to 1 + 2^-52.
      {"1 + 2^-52 + 2^-53 - 2^-70", 0x1.0000000000001p+1, 0x1.0000000000001p+0,
       0x1.ffffp-54, 1.0, 0x1.0000000000002p+0},
      // A subnormal result: (0.5 + 2^-71) 2^-1074 is 2^-1075 in 64 bits,
      // half the smallest subnormal: 0. Once: 2^-1074.
      {"2^-1075 + 2^-1145", 0.5, 0.0, 0x1p-71, 0x1p-1074, 0.0},
      {"-(2^-1075 + 2^-1145)", -0.5, 0.0, -0x1p-71, 0x1p-1074, -0.0},
      // Overflow: DBL_MAX + 2^970 - 2^917 is DBL_MAX + 2^970 in 64 bits, the
      // tie with 2^1024: infinity. Once: DBL_MAX.
      {"DBL_MAX + 2^970 - 2^917", DBL_MAX, 0.0, 0x1.fffffffffffffp969, 1.0,
       kInf},
      // Ties of the product at the 64th bit that land on a tie of the
      // double. The bracket 2^64/3-ish (left + right with mid = 0) times
      // a = 3 * 2^-64 is 1 + 3 * 2^-53 - 2^-64: halfway between an odd
      // 64-bit value and the even 1 + 3 * 2^-53, a tie for the double,
      // which goes up to the even 1 + 2^-51. Once: 1 + 2^-52.
      {"1 + 3 * 2^-53 - 2^-64", 0x1.5555555555556p+62, 0.0, 0x1.554p+10,
       0x1.8p-63, 0x1.0000000000002p+0},
      // 1 + 5 * 2^-53 + 2^-64: halfway between the even 1 + 5 * 2^-53 and
      // an odd 64-bit value above it; down to the tie, then to the even
      // 1 + 2^-51. Once (or with halves rounded away from zero): 1 + 3 *
      // 2^-52.
      {"1 + 5 * 2^-53 + 2^-64", 0x1.5555555555558p+62, 0.0, 0x1.558p+9,
       0x1.8p-63, 0x1.0000000000002p+0},
  });
}

// The model gives the published rows, and in the runs next to a rounding
// boundary of the sixth digit the published text, which per-operation
// double rounding would not.
TEST(SoftExtendedStep, KnownRuns) {
  for (const rodheat_test::KnownRun& c : rodheat_test::KnownRuns()) {
    EXPECT_EQ(rodheat_test::ReferenceRows(c.sections, c.first, c.last),
              rodheat_test::RowsText(c.rows))
        << c.name;
  }
  for (const rodheat_test::PrecisionRun& c : rodheat_test::kPrecisionRuns) {
    SCOPED_TRACE(c.input);
    const std::string rows =
        rodheat_test::ReferenceRows(c.sections, c.first, c.last);
    // Row 1 (the second line), element c.element.
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream elements(line);
    std::string element;
    for (int i = 0; i <= c.element; ++i) elements >> element;
    EXPECT_EQ(element, c.text);
    // Each operation rounded to double (stored through volatile, so that
    // no 32-bit x86 build keeps the intermediates in x87 registers).
    volatile double a = soft::Coefficient(c.sections);
    volatile double twiceMid = 2 * c.first;
    volatile double difference = c.first - twiceMid;
    volatile double bracket = difference + c.last;
    volatile double product = bracket * a;
    volatile double result = c.first + product;
    EXPECT_EQ(rodheat_test::ReferenceNumber(result, 3), c.perOperationDouble);
  }
}

TEST(SoftExtendedStep, CancellationInTheBracket) {
  ExpectSteps({
      // left - 2 mid exactly 0: the result is mid + right a.
      {"6 - 2 * 3 + 0", 6.0, 3.0, 0.0, 0.25, 3.0},
      {"(1 + 2^-52) - 2 * 0.5 - 2^-52", 0x1.0000000000001p+0, 0.5, -0x1p-52,
       0.25, 0.5},
      // 1 - 2 * 2^-60 keeps its last bit in 64 bits (a double would not),
      // so the bracket is -2^-59 and the result 2^-60 - 2^-60 = +0; with
      // double intermediates it would be 2^-60.
      {"1 - 2^-59 - 1", 1.0, 0x1p-60, -1.0, 0.5, 0.0},
      // Huge cancellation after rounding: 2^1000 - 2 rounds to 2^1000 in
      // 64 bits, so the bracket is 0 and the result mid, where exact
      // arithmetic would give 1 - 2 * 0.25 = 0.5.
      {"2^1000 - 2 - 2^1000", 0x1p1000, 1.0, -0x1p1000, 0.25, 1.0},
      // 2^63 - 2 + 3 = 2^63 + 1, all 64 bits used.
      {"(2^63 - 2 + 3) * 2^-64 + 1", 0x1p63, 1.0, 3.0, 0x1p-64, 0x1.8p+0},
  });
}

TEST(SoftExtendedStep, SubnormalResultsAreRoundedOnce) {
  const double tiny = DBL_TRUE_MIN;
  const double a5 = soft::Coefficient(5);  // 0.016
  ExpectSteps({
      // mid (1 - 2a) = 0.968 tiny rounds back to tiny, 3 * 0.968 = 2.904
      // of them to 3.
      {"0.968 * 2^-1074", 0.0, tiny, 0.0, a5, tiny},
      {"2.904 * 2^-1074", 0.0, 3 * tiny, 0.0, a5, 3 * tiny},
      // (1 - 2^-53) 2^-1022 = 2^-1022 - 2^-1075: a tie between the largest
      // subnormal (odd) and DBL_MIN (even).
      {"2^-1022 - 2^-1075", 0x1.fffffffffffffp-1, 0.0, 0.0, 0x1p-1022, DBL_MIN},
      // DBL_MIN (1 - 2 * 0.016) lands below the normal range.
      {"0.968 * DBL_MIN", 0.0, DBL_MIN, 0.0, a5, 0x0.f7ced916872bp-1022},
      // Below half the smallest subnormal: a zero of the result's sign.
      {"2^-1076", 0.25, 0.0, 0.0, 0x1p-1074, 0.0},
      {"-2^-1076", -0.25, 0.0, 0.0, 0x1p-1074, -0.0},
      // The smallest product there is: 2^-1074 * 2^-1074 = 2^-2148.
      {"2^-2148", tiny, 0.0, 0.0, tiny, 0.0},
  });
}

TEST(SoftExtendedStep, OverflowOnlyOnTheStore) {
  const double big = DBL_MAX;
  ExpectSteps({
      // 2 * DBL_MAX is finite with the wide exponent: the bracket -2 big,
      // times 0.5, cancels mid exactly. Double arithmetic would give NaN.
      {"big + (-2 big) * 0.5", 0.0, big, 0.0, 0.5, 0.0},
      // 4 big in the bracket, times 0.016, back in range.
      {"-big + 4 big * a", big, -big, big, soft::Coefficient(5),
       -0x1.df3b645a1cacp+1023},
      // 3 big overflows only when stored.
      {"big + (-2 big) * -1", 0.0, big, 0.0, -1.0, kInf},
      {"-big + (2 big) * -1", 0.0, -big, 0.0, -1.0, -kInf},
      {"big - 4 big * 0.5", -big, big, -big, 0.5, -big},
      {"the product of two large doubles", 0x1p1000, 0.0, 0.0, 0x1p1000, kInf},
  });
}

TEST(SoftExtendedStep, CoefficientsOfKnownSizes) {
  struct Case {
    int sections;
    double expected;
  };
  const Case cases[] = {
      {1, 0.00064},
      {5, 0x1.0624dd2f1a9fcp-6},
      {40, 0x1.0624dd2f1a9fcp+0},
      {27, 0x1.ddc1e7967caebp-2},  // 0.46656, just below the 0.5 limit
      {28, 0x1.00e6afcce1c59p-1},  // 0.50176, just above
      {-3, 0x1.797cc39ffd60fp-8},  // (-3 * c) * -3 = 9 c
      // Squares past 2^53: INT_MAX * c rounded to 64 bits, times INT_MAX
      // rounded again, then to double; INT_MIN^2 = 2^62 scales c exactly.
      {INT_MAX, 0x1.4f8b5888f861bp+51},
      {INT_MIN, 0x1.4f8b588e368f1p+51},
  };
  for (const Case& c : cases) {
    EXPECT_SAME_DOUBLE(c.expected, soft::Coefficient(c.sections))
        << " for " << c.sections << " sections";
  }
}

}  // namespace
