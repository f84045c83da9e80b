// One differential sweep over every implementation of the 64-bit-significand
// arithmetic the build has: the x87 unit where long double is its 80-bit
// format, GNU MPFR where it is built, each against the tests' software
// model (soft_extended.h), on seeded operands drawn to hit the hard cases.
// A failure names the implementation and prints the operands in hexfloat.
// RODHEAT_SWEEP_CASES sets the count (tests/sweep.h).
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "src/extended.h"
#include "tests/bits.h"
#include "tests/soft_extended.h"
#include "tests/sweep.h"

namespace {

using rodheat_test::Bits;
using rodheat_test::FromBits;

constexpr std::uint64_t kDefaultNaNBits = 0xFFF8000000000000u;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = FromBits(kDefaultNaNBits);

// x rounded to double: on 32-bit x86, double arithmetic runs on the x87
// unit, and GCC may hand a computed operand on in a register unrounded.
double Stored(double x) {
  volatile double stored = x;
  return stored;
}

// One implementation of the program's two computations.
struct Arithmetic {
  const char* name;
  double (*step)(double left, double mid, double right, double a);
  double (*coefficient)(int sections);
  // It passes an operand NaN's payload on (x87 does), where the model
  // gives the default NaN.
  bool keepsNaNPayloads;
};

// Those this build has.
std::vector<Arithmetic> Implementations() {
  std::vector<Arithmetic> all;
  if (rodheat::kHardwareExtended) {
    all.push_back({"x87",
                   [](double left, double mid, double right, double a) {
                     return Stored(
                         rodheat::hardware::StepValue(left, mid, right, a));
                   },
                   [](int sections) {
                     return Stored(rodheat::hardware::Coefficient(sections));
                   },
                   true});
  }
#ifdef RODHEAT_HAVE_MPFR
  all.push_back({"MPFR", rodheat::software::StepValue,
                 rodheat::software::Coefficient, false});
#endif
  return all;
}

struct Operands {
  double left, mid, right, a;
};

class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  // Kinds of operands in turn, each rounded to double.
  Operands Draw(std::uint64_t k) {
    Operands o = DrawUnrounded(k);
    return {Stored(o.left), Stored(o.mid), Stored(o.right), Stored(o.a)};
  }

 private:
  double Unit() {
    return std::uniform_real_distribution<double>(0, 1)(random_);
  }
  int Int(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }
  double Sign() { return Int(0, 1) == 0 ? 1.0 : -1.0; }
  double Coefficient() {
    return Int(0, 1) == 0 ? rodheat_test::soft::Coefficient(Int(1, INT_MAX))
                          : std::ldexp(1 + Unit(), Int(-60, 60));
  }

  Operands DrawUnrounded(std::uint64_t k) {
    Operands o{};
    o.a = Coefficient();
    switch (k % 7) {
      case 0: {  // any bits at all
        o = {FromBits(random_()), FromBits(random_()), FromBits(random_()),
             FromBits(random_())};
        break;
      }
      case 1: {
        // left = 2 mid makes the bracket exactly right, and the result
        // mid + right * a with a a power of two, where right * a is mid's
        // last place times 1/2 + j 2^-11 + t 2^-12 + e 2^-40: 2^-11 of the
        // last place is the 64-bit value's last place, so this lands on a
        // tie of the double (j = 0, t = 0), on a tie of the 64-bit value
        // (t = 1), or on a 64-bit value next to them, exactly (e = 0) or
        // just off by e.
        const int exp = Int(-1022, 1020);
        o.mid = Sign() * std::ldexp(1 + Unit(), exp);
        o.left = 2 * o.mid;
        const int power = Int(-8, 8);
        o.a = std::ldexp(1.0, power);
        const double fraction = std::ldexp(1.0, 39) +
                                Int(-2, 2) * std::ldexp(1.0, 29) +
                                Int(0, 1) * std::ldexp(1.0, 28) + Int(-4, 4);
        o.right = Sign() * std::ldexp(fraction, exp - 52 - 40 - power);
        break;
      }
      case 2: {  // neighbours a few places apart
        const double m = std::ldexp(1 + Unit(), Int(-1022, 1023) / 4);
        const double ulp = std::nextafter(m, kInf) - m;
        o.mid = m;
        o.left = m + Int(-64, 64) * ulp;
        o.right = m + Int(-64, 64) * ulp;
        o.a = std::ldexp(1.0, Int(-16, 16)) * (k % 2 == 0 ? 1 : 0.75);
        break;
      }
      case 3: {  // heavy cancellation in the bracket
        const double m = std::ldexp(1 + Unit(), Int(-340, 340));
        o.mid = m;
        o.right = m * (1 + Unit());
        o.left = 2 * m - o.right + std::ldexp(Unit(), Int(-340, 340));
        break;
      }
      case 4:  // huge magnitudes: overflow on the store only
        o.left = DBL_MAX * (2 * Unit() - 1);
        o.mid = DBL_MAX * (2 * Unit() - 1);
        o.right = DBL_MAX * (2 * Unit() - 1);
        break;
      case 5:  // tiny magnitudes: subnormal results
        o.left = std::ldexp(2 * Unit() - 1, -1022 - Int(0, 40));
        o.mid = std::ldexp(2 * Unit() - 1, -1022 - Int(0, 40));
        o.right = std::ldexp(2 * Unit() - 1, -1022 - Int(0, 40));
        o.a = Int(0, 1) == 0 ? Unit() : std::ldexp(Unit(), -Int(0, 60));
        break;
      default: {  // the specials among ordinary values
        const double specials[] = {0.0,          -0.0,    kInf,     -kInf,
                                   kNaN,         DBL_MAX, -DBL_MAX, DBL_MIN,
                                   DBL_TRUE_MIN, 1.5};
        auto pick = [&] { return specials[Int(0, 9)]; };
        o.left = pick();
        o.mid = pick();
        o.right = pick();
        if (Int(0, 1) == 0) o.a = pick();
        break;
      }
    }
    return o;
  }

  std::mt19937_64 random_;
};

// Equal bits; where an operand is a NaN other than the default one and the
// implementation passes its payload on, any NaN agrees.
bool Agree(const Arithmetic& arithmetic, double model, double theirs,
           const Operands& o) {
  bool foreignNaN = false;
  for (double x : {o.left, o.mid, o.right, o.a}) {
    foreignNaN |= std::isnan(x) && Bits(x) != kDefaultNaNBits;
  }
  if (foreignNaN && arithmetic.keepsNaNPayloads && std::isnan(model)) {
    return std::isnan(theirs);
  }
  return Bits(model) == Bits(theirs);
}

TEST(ArithmeticSweep, StepValueAgreesWithTheModel) {
  rodheat::InitFloatingPoint();
  const std::vector<Arithmetic> implementations = Implementations();
  ASSERT_FALSE(implementations.empty());
  OperandSource source(20261221);
  const std::uint64_t cases = rodheat_test::SweepCases();
  int failures = 0;
  for (std::uint64_t k = 0; k < cases && failures < 10; ++k) {
    const Operands o = source.Draw(k);
    const double model =
        rodheat_test::soft::StepValue(o.left, o.mid, o.right, o.a);
    for (const Arithmetic& arithmetic : implementations) {
      const double theirs = arithmetic.step(o.left, o.mid, o.right, o.a);
      if (!Agree(arithmetic, model, theirs, o)) {
        ++failures;
        ADD_FAILURE() << std::hexfloat << "case " << k << ": StepValue("
                      << o.left << ", " << o.mid << ", " << o.right << ", "
                      << o.a << "): model " << model << ", " << arithmetic.name
                      << " " << theirs;
      }
    }
  }
}

TEST(ArithmeticSweep, CoefficientAgreesWithTheModel) {
  rodheat::InitFloatingPoint();
  const std::vector<Arithmetic> implementations = Implementations();
  ASSERT_FALSE(implementations.empty());
  // Every number of sections up to a fifth of the cases, then random ones
  // of either sign; a sweep of a billion cases or more takes every one
  // from 1 to INT_MAX.
  const std::uint64_t cases = rodheat_test::SweepCases();
  const bool everyOne = cases >= 1000000000;
  const std::uint64_t count = everyOne ? INT_MAX : cases;
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> sections(INT_MIN, INT_MAX);
  int failures = 0;
  for (std::uint64_t k = 1; k <= count && failures < 10; ++k) {
    const int s =
        everyOne || k <= cases / 5 ? static_cast<int>(k) : sections(random);
    const double model = rodheat_test::soft::Coefficient(s);
    for (const Arithmetic& arithmetic : implementations) {
      const double theirs = arithmetic.coefficient(s);
      if (Bits(model) != Bits(theirs)) {
        ++failures;
        ADD_FAILURE() << std::hexfloat << "Coefficient(" << s << "): model "
                      << model << ", " << arithmetic.name << " " << theirs;
      }
    }
  }
}

}  // namespace
