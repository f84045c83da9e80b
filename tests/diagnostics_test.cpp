#include "src/diagnostics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "src/memory_budget.h"

namespace {

using rodheat::SectionsProblem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(Diagnostics, MaxSectionsIsTwoProfilesOfDoubles) {
  EXPECT_EQ(rodheat::MaxSections(0), 0);
  EXPECT_EQ(rodheat::MaxSections(15), 0);
  EXPECT_EQ(rodheat::MaxSections(16), 1);
  EXPECT_EQ(rodheat::MaxSections(kGiB), 67108864);
  EXPECT_EQ(rodheat::MaxSections(64 * kGiB), INT_MAX);
  EXPECT_EQ(rodheat::MaxSections(UINT64_MAX), INT_MAX);
}

TEST(Diagnostics, BudgetIsPositiveAndBelowPhysicalMemory) {
  const std::uint64_t budget = rodheat::MemoryBudgetBytes();
  EXPECT_GT(budget, 0u);
  EXPECT_LT(budget, UINT64_MAX);  // physical memory always bounds it
}

TEST(Diagnostics, UsableSectionsGiveNoProblem) {
  EXPECT_EQ(SectionsProblem(1, false, kGiB), "");
  EXPECT_EQ(SectionsProblem(67108864, false, kGiB), "");
  EXPECT_EQ(SectionsProblem(INT_MAX, false, 64 * kGiB), "");
}

TEST(Diagnostics, UnusableSectionsSayWhatIsWrongAndWhatIsAccepted) {
  struct Case {
    int sections;
    bool readFailed;
    std::uint64_t budget;
    const char* message;
  };
  const Case cases[] = {
      {0, true, kGiB,
       "rodheat: no number of sections was read; enter a whole number from 1 "
       "to 67108864"},
      {INT_MAX, true, 64 * kGiB,
       "rodheat: the number of sections is out of range; enter a whole number "
       "from 1 to 2147483647"},
      {INT_MIN, true, kGiB,
       "rodheat: the number of sections is out of range; enter a whole number "
       "from 1 to 67108864"},
      {0, false, kGiB,
       "rodheat: the number of sections must be at least 1, not 0; enter a "
       "whole number from 1 to 67108864"},
      {-7, false, kGiB,
       "rodheat: the number of sections must be at least 1, not -7; enter a "
       "whole number from 1 to 67108864"},
      {67108865, false, kGiB,
       "rodheat: 67108865 sections need 1.0 GiB for the two temperature "
       "profiles, more than the 1 GiB of memory available; enter a whole "
       "number from 1 to 67108864"},
      {INT_MAX, false, 24 * kGiB,
       "rodheat: 2147483647 sections need 32.0 GiB for the two temperature "
       "profiles, more than the 24 GiB of memory available; enter a whole "
       "number from 1 to 1610612736"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SectionsProblem(c.sections, c.readFailed, c.budget), c.message);
  }
}

TEST(Diagnostics, ByteSizes) {
  EXPECT_EQ(rodheat::ByteSize(0), "0 bytes");
  EXPECT_EQ(rodheat::ByteSize(1023), "1023 bytes");
  EXPECT_EQ(rodheat::ByteSize(1536), "1.5 KiB");
  EXPECT_EQ(rodheat::ByteSize(512 * 1024 * 1024), "512 MiB");
  EXPECT_EQ(rodheat::ByteSize(kGiB * 47 / 2), "23.5 GiB");
  EXPECT_EQ(rodheat::ByteSize(UINT64_MAX), "16 EiB");
}

TEST(Diagnostics, UnstableWarningNamesCoefficientAndSections) {
  EXPECT_EQ(rodheat::UnstableWarning(28, 0.50176),
            "rodheat: warning: the coefficient a = 0.50176 exceeds 0.5, so "
            "the explicit scheme is unstable for 28 sections and the rows "
            "grow without bound");
}

}  // namespace
