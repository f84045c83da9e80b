#include "src/uniform_run.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using rodheat::StoreRun;
using rodheat::UniformRun;

// After StoreRun the run holds in full, whatever part of it the array held
// already, and every element outside it keeps what it had.
TEST(UniformRun, StoreRunLeavesTheRunInPlaceAndTouchesNothingElse) {
  struct Case {
    UniformRun held, run;
  };
  const Case cases[] = {
      {{0, 10, 5.0}, {2, 8, 5.0}},    // inside what is held: nothing written
      {{0, 10, 5.0}, {2, 8, 6.0}},    // another value: all written
      {{4, 10, 5.0}, {0, 8, 5.0}},    // front missing
      {{0, 5, 5.0}, {2, 12, 5.0}},    // back missing
      {{4, 6, 5.0}, {0, 12, 5.0}},    // both ends missing
      {{0, 3, 5.0}, {6, 12, 5.0}},    // no overlap
      {{0, 0, 5.0}, {0, 12, 5.0}},    // nothing held
      {{0, 12, 0.0}, {0, 12, -0.0}},  // signed zeros differ
  };
  const double sentinel = -7.25;
  for (const Case& c : cases) {
    std::vector<double> profile(12, sentinel);
    for (int i = c.held.begin; i < c.held.end; i++) profile[i] = c.held.value;
    std::vector<double> before = profile;
    StoreRun(profile.data(), c.held, c.run);
    for (int i = 0; i < 12; i++) {
      SCOPED_TRACE(i);
      const bool inRun = i >= c.run.begin && i < c.run.end;
      if (inRun) {
        EXPECT_TRUE(rodheat::SameBits(profile[i], c.run.value));
      } else {
        EXPECT_TRUE(rodheat::SameBits(profile[i], before[i]));
      }
    }
  }
}

TEST(UniformRun, SameBitsSeparatesZerosAndKeepsNaNs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(rodheat::SameBits(nan, nan));
  EXPECT_FALSE(rodheat::SameBits(0.0, -0.0));
  EXPECT_TRUE(rodheat::SameBits(20.5, 20.5));
}

}  // namespace
