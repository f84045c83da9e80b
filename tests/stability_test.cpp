#include "src/stability.h"

#include <gtest/gtest.h>

namespace {

// The scheme is stable up to 27 sections (a = 0.46656) and not from 28 on
// (a = 0.50176); the remedy named is always 27.
TEST(StabilityOf, UpToTwentySevenSections) {
  struct Case {
    int sections;
    double coefficient;
    bool stable;
  };
  const Case cases[] = {
      {1, 0.00064, true},   {5, 0.016, true},   {27, 0.46656, true},
      {28, 0.50176, false}, {1000, 640, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    const rodheat::Stability stability = rodheat::StabilityOf(c.sections);
    EXPECT_DOUBLE_EQ(stability.coefficient, c.coefficient);
    EXPECT_EQ(stability.stable(), c.stable);
    EXPECT_EQ(stability.mostStable, 27);
  }
}

}  // namespace
