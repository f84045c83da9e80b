#include "src/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/bits.h"
#include "tests/environment.h"
#include "tests/reference.h"
#include "tests/sweep.h"

namespace {

using rodheat::FormatNumber;
using rodheat_test::FromBits;

std::string Format(double value, int minExponentDigits = 3) {
  char text[rodheat::kMaxNumberLength];
  return std::string(text, FormatNumber(value, minExponentDigits, text));
}

double Up(double v) { return std::nextafter(v, HUGE_VAL); }
double Down(double v) { return std::nextafter(v, -HUGE_VAL); }

struct FormatCase {
  double value;
  const char* three;  // minimum of three exponent digits
  const char* two;    // minimum of two
};

void ExpectCases(const FormatCase* cases, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const FormatCase& c = cases[k];
    EXPECT_EQ(Format(c.value, 3), c.three) << std::hexfloat << c.value;
    EXPECT_EQ(Format(c.value, 2), c.two) << std::hexfloat << c.value;
  }
}

TEST(NumberFormat, PlainAndExponentForms) {
  const FormatCase cases[] = {
      {0.0, "0", "0"},
      {100, "100", "100"},
      {0.5, "0.5", "0.5"},
      {-20.5, "-20.5", "-20.5"},
      {12.3456789, "12.3457", "12.3457"},
      {123456.7, "123457", "123457"},
      {1234567, "1.23457e+006", "1.23457e+06"},
      {0.0000123, "1.23e-005", "1.23e-05"},
      {6.87195e-6, "6.87195e-006", "6.87195e-06"},
      {1e100, "1e+100", "1e+100"},
      {-1e-100, "-1e-100", "-1e-100"},
      {1e10, "1e+010", "1e+10"},
  };
  ExpectCases(cases, std::size(cases));
}

// The form follows the decimal exponent after rounding to 6 digits:
// -4 <= X < 6 is plain.
TEST(NumberFormat, SwitchPointsFollowTheRoundedExponent) {
  const FormatCase cases[] = {
      {0.0001, "0.0001", "0.0001"},
      {0.0000999999, "9.99999e-005", "9.99999e-05"},
      {0.00009999996, "0.0001", "0.0001"},  // rounds up into X = -4
      {0.00001, "1e-005", "1e-05"},
      {123456, "123456", "123456"},
      {999999, "999999", "999999"},
      {999999.4, "999999", "999999"},
      {999999.7, "1e+006", "1e+06"},  // rounds up into X = 6
      {1000000, "1e+006", "1e+06"},
  };
  ExpectCases(cases, std::size(cases));
}

// Exact decimal ties (binary values with exactly seven significant digits
// ending in 5) go to the even digit; one ulp either side decides.
TEST(NumberFormat, TiesGoToEven) {
  const FormatCase cases[] = {
      {1234565, "1.23456e+006", "1.23456e+06"},
      {Up(1234565), "1.23457e+006", "1.23457e+06"},
      {1234575, "1.23458e+006", "1.23458e+06"},
      {Down(1234575), "1.23457e+006", "1.23457e+06"},
      {10000.25, "10000.2", "10000.2"},
      {Up(10000.25), "10000.3", "10000.3"},
      {10000.75, "10000.8", "10000.8"},
      {-10000.25, "-10000.2", "-10000.2"},
      {1000005, "1e+006", "1e+06"},
      {999998.5, "999998", "999998"},
  };
  ExpectCases(cases, std::size(cases));
}

// Rounding up may carry into a new leading digit, and so into a new
// exponent or a new form.
TEST(NumberFormat, CarriesIntoNewDigitAndExponent) {
  const FormatCase cases[] = {
      {9.9999996, "10", "10"},
      {999999.5, "1e+006", "1e+06"},  // tie, 9 is odd: up
      {99999950000.0, "1e+011", "1e+11"},
      {Down(99999950000.0), "9.99999e+010", "9.99999e+10"},
      {9.999996e99, "1e+100", "1e+100"},
      {0.0009999996, "0.001", "0.001"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(NumberFormat, ExtremesAndSubnormals) {
  const double maxDouble = std::numeric_limits<double>::max();
  const FormatCase cases[] = {
      {FromBits(1), "4.94066e-324", "4.94066e-324"},  // smallest subnormal
      {FromBits(0x000FFFFFFFFFFFFF), "2.22507e-308", "2.22507e-308"},
      {FromBits(0x0010000000000000), "2.22507e-308", "2.22507e-308"},
      {FromBits(0x8000000000000001), "-4.94066e-324", "-4.94066e-324"},
      {FromBits(0x0000000000100000), "5.18065e-318", "5.18065e-318"},
      {maxDouble, "1.79769e+308", "1.79769e+308"},
      {-maxDouble, "-1.79769e+308", "-1.79769e+308"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(NumberFormat, SignedZerosInfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {-0.0, "-0", "-0"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {FromBits(0x7FF8000000000000), "nan", "nan"},
      {FromBits(0xFFF8000000000000), "nan", "nan"},  // sign bit set
      {FromBits(0x7FF0000000000001), "nan", "nan"},  // signalling
      {FromBits(0xFFFFFFFFFFFFFFFF), "nan", "nan"},
  };
  ExpectCases(cases, std::size(cases));
}

TEST(NumberFormat, ExponentDigitsFromEnvironment) {
  struct Setting {
    const char* value;  // nullptr: unset
    int digits;
  };
  const Setting settings[] = {
      {nullptr, 3}, {"2", 2}, {"0", 2}, {"1", 2},  {"2x", 2},
      {"3", 3},     {"", 3},  {"9", 3}, {" 2", 3}, {"-1", 3},
  };
  for (const Setting& s : settings) {
    if (s.value == nullptr) {
      rodheat_test::UnsetEnvironment("PRINTF_EXPONENT_DIGITS");
    } else {
      rodheat_test::SetEnvironment("PRINTF_EXPONENT_DIGITS", s.value);
    }
    EXPECT_EQ(rodheat::ExponentDigitsFromEnvironment(), s.digits)
        << (s.value != nullptr ? s.value : "(unset)");
  }
  rodheat_test::UnsetEnvironment("PRINTF_EXPONENT_DIGITS");
}

}  // namespace

// ---------------------------------------------------------------------------
// Differential: the formatter against the C library's "%.6g", with the
// exponent widened and NaN unsigned (tests/reference.cpp), over every class
// of finite double and over random bit patterns.

namespace {

using rodheat_test::ReferenceNumber;

int differentialFailures = 0;

void ExpectLikePrintf(double value) {
  for (int digits : {3, 2}) {
    const std::string ours = Format(value, digits);
    const std::string theirs = ReferenceNumber(value, digits);
    if (ours != theirs && ++differentialFailures <= 10) {
      ADD_FAILURE() << std::hexfloat << value << " (" << digits
                    << " exponent digits): " << ours << ", printf " << theirs;
    }
  }
}

void ExpectWithNeighbours(double value, int reach) {
  double up = value, down = value;
  ExpectLikePrintf(value);
  ExpectLikePrintf(-value);
  for (int k = 0; k < reach; ++k) {
    up = Up(up);
    down = Down(down);
    ExpectLikePrintf(up);
    ExpectLikePrintf(down);
  }
}

TEST(NumberFormatSweep, EveryBinaryExponent) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> fraction(0, 1);
  for (int e = -1074; e <= 1023; ++e) {
    ExpectWithNeighbours(std::ldexp(1.0, e), 2);
    // Random significands at this exponent (rounded into the subnormal
    // range below 2^-1022).
    for (int k = 0; k < 8; ++k)
      ExpectLikePrintf(std::ldexp(1 + fraction(random), e));
  }
}

TEST(NumberFormatSweep, PowersOfTenTiesAndCarries) {
  for (int k = -324; k <= 308; ++k) {
    for (const char* form : {"1e%d", "9.999995e%d", "9.9999949999e%d",
                             "9.99999500001e%d", "1.000005e%d", "5e%d"}) {
      char text[32];
      std::snprintf(text, sizeof text, form, k);
      ExpectWithNeighbours(std::strtod(text, nullptr), 3);
    }
  }
  // Exact decimal ties: seven significant digits ending in 5, exactly
  // representable, scaled by powers of ten that keep them exact.
  std::mt19937_64 random(12);
  std::uniform_int_distribution<std::int64_t> six(100000, 999999);
  for (int k = 0; k < 5000; ++k) {
    const std::int64_t tie = six(random) * 10 + 5;
    for (double scale = 1; tie * scale < 9007199254740992.0; scale *= 10) {
      ExpectWithNeighbours(static_cast<double>(tie) * scale, 1);
    }
    ExpectWithNeighbours(static_cast<double>(tie) / 2, 1);  // d.5 forms
    ExpectWithNeighbours(static_cast<double>(tie) / 4, 1);  // d.25, d.75
    ExpectWithNeighbours(static_cast<double>(tie) / 1024, 1);
  }
}

TEST(NumberFormatSweep, RandomBitPatterns) {
  std::mt19937_64 random(13);
  const std::uint64_t cases = rodheat_test::SweepCases();
  for (std::uint64_t k = 0; k < cases && differentialFailures <= 10; ++k) {
    ExpectLikePrintf(FromBits(random()));
  }
}

}  // namespace
