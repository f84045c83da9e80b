#include "src/stability.h"

#include <gtest/gtest.h>

#include "tests/bits.h"

namespace {

using rodheat_test::Bits;

// The scheme is stable up to 27 sections (a = 0.46656) and not from 28 on
// (a = 0.50176); the remedy named is always 27. The coefficient is pinned
// to the bit: S * 0.00064 first, rounded to 64 bits, then times S, rounded
// to 64 bits and once more to double. At 9345 and 43751 sections S * S *
// 0.00064 would round otherwise, and at 43749 rounding every product to
// double would too.
TEST(StabilityOf, UpToTwentySevenSections) {
  struct Case {
    int sections;
    double coefficient;
    bool stable;
  };
  const Case cases[] = {
      {1, 0x1.4f8b588e368f1p-11, true},
      {5, 0x1.0624dd2f1a9fcp-6, true},
      {27, 0x1.ddc1e7967caebp-2, true},
      {28, 0x1.00e6afcce1c59p-1, false},
      {1000, 0x1.4p+9, false},
      {9345, 0x1.b4a526e978d5p+15, false},
      {43749, 0x1.2b0f00029f16bp+20, false},
      {43751, 0x1.2b1600029f16bp+20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    const rodheat::Stability stability = rodheat::StabilityOf(c.sections);
    EXPECT_EQ(Bits(stability.coefficient), Bits(c.coefficient))
        << std::hexfloat << stability.coefficient << " for " << c.coefficient;
    EXPECT_EQ(stability.stable(), c.stable);
    EXPECT_EQ(stability.mostStable, 27);
  }
}

}  // namespace
