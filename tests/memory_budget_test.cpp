// The decision on the number of sections and the budget it is judged by.
#include "src/memory_budget.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "src/number_input.h"
#include "tests/streambuf_source.h"

namespace {

using rodheat::MemoryBudget;
using rodheat::MemoryFigures;
using rodheat::MemoryKind;
using rodheat::SectionsVerdict;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// On a 32-bit platform one array of doubles cannot exceed PTRDIFF_MAX
// bytes, whatever the memory.
constexpr std::int64_t kArrayMost = static_cast<std::int64_t>(
    std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double));
constexpr std::int64_t Bounded(std::int64_t sections) {
  return sections < kArrayMost ? sections : kArrayMost;
}

TEST(MemoryBudget, MaxSectionsIsTwoProfilesOfDoubles) {
  EXPECT_EQ(rodheat::MaxSections(0), 0);
  EXPECT_EQ(rodheat::MaxSections(15), 0);
  EXPECT_EQ(rodheat::MaxSections(16), 1);
  EXPECT_EQ(rodheat::MaxSections(kGiB), 67108864);
  EXPECT_EQ(rodheat::MaxSections(64 * kGiB), Bounded(INT_MAX));
  EXPECT_EQ(rodheat::MaxSections(UINT64_MAX), Bounded(INT_MAX));
}

MemoryFigures Figures(std::initializer_list<rodheat::MemoryFigure> list) {
  MemoryFigures figures;
  for (const auto& figure : list) figures.figure[figures.count++] = figure;
  return figures;
}

// The tightest figure wins, less the margin kept for the program itself,
// and never below nothing.
TEST(MemoryBudget, TightestBudget) {
  struct Case {
    MemoryFigures figures;
    std::uint64_t bytes;
    MemoryKind kind;
  };
  const std::uint64_t margin = rodheat::kMemoryMargin;
  const Case cases[] = {
      {Figures({}), UINT64_MAX, MemoryKind::kFreeMemory},
      {Figures({{MemoryKind::kFreeMemory, 20 * kGiB}}), 20 * kGiB - margin,
       MemoryKind::kFreeMemory},
      {Figures({{MemoryKind::kFreeMemory, 20 * kGiB},
                {MemoryKind::kControlGroup, 3 * kGiB},
                {MemoryKind::kAddressSpace, 140 * kMiB},
                {MemoryKind::kDataSize, 150 * kMiB}}),
       140 * kMiB - margin, MemoryKind::kAddressSpace},
      {Figures({{MemoryKind::kFreeMemory, 20 * kGiB},
                {MemoryKind::kDataSize, margin - 1}}),
       0, MemoryKind::kDataSize},
  };
  for (const Case& c : cases) {
    const MemoryBudget budget = rodheat::TightestBudget(c.figures);
    EXPECT_EQ(budget.bytes, c.bytes);
    EXPECT_EQ(budget.kind, c.kind);
    EXPECT_FALSE(budget.controlGroupUnread);
  }
}

// A control group or free memory that could not be read is carried into
// the budget, each on its own, whichever figure is the tightest, and with
// no figure at all.
TEST(MemoryBudget, TightestBudgetKeepsAnUnreadControlGroup) {
  for (MemoryFigures figures :
       {Figures({}), Figures({{MemoryKind::kFreeMemory, 20 * kGiB}}),
        Figures({{MemoryKind::kFreeMemory, 20 * kGiB},
                 {MemoryKind::kAddressSpace, 140 * kMiB}})}) {
    figures.controlGroupUnread = true;
    EXPECT_TRUE(rodheat::TightestBudget(figures).controlGroupUnread);
    EXPECT_FALSE(rodheat::TightestBudget(figures).freeMemoryUnread);
    figures.controlGroupUnread = false;
    figures.freeMemoryUnread = true;
    EXPECT_FALSE(rodheat::TightestBudget(figures).controlGroupUnread);
    EXPECT_TRUE(rodheat::TightestBudget(figures).freeMemoryUnread);
  }
}

// The announced number is the largest reservable where memory is the
// bound; where the layout of the address space is, it is kept below by
// one profile's worth of the layout's spread (rounded up to a section),
// and never below 0.
TEST(MemoryBudget, PromisedSections) {
  struct Case {
    std::int64_t reservable, most;
    std::uint64_t spread;
    std::int64_t promised;
  };
  const Case cases[] = {
      {67108864, 67108864, 34 * kMiB, 67108864},  // memory binds
      {181000000, 268000000, 34 * kMiB, 181000000 - 4456448},
      {181000000, 268000000, 0, 181000000},  // no spread (64-bit)
      {1002, 268000000, 8001, 1},            // 1000.125 sections kept: 1001
      {1001, 2000, 8000, 1},
      {1000, 1001, 8000, 0},  // never below 0
      {0, 5, 34 * kMiB, 0},
      {0, 0, 34 * kMiB, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reservable) + " of " +
                 std::to_string(c.most));
    EXPECT_EQ(rodheat::PromisedSections(c.reservable, c.most, c.spread),
              c.promised);
  }
}

// A 64-bit process has no spread; a 32-bit one has at least the 32 MiB

// The number of sections read from `typed` as the program reads it (0
// where the read does not start), and what the read saw.
struct TypedSections {
  int sections = 0;
  rodheat::NumberRead read;
};

TypedSections ReadSections(const std::string& typed) {
  std::stringbuf source(typed);
  rodheat_test::StreambufSource adapted(source);
  rodheat::NumberReader reader(adapted);
  TypedSections result;
  reader.ReadInt(result.sections);
  result.read = reader.last();
  return result;
}

// Every number of sections is judged by what its read saw and by the
// tightest figure: refused and why, with the figure used and the largest
// number that would be taken, or accepted with the memory of both
// profiles. The figures are small, so that the probes of a refusal
// allocate little on any system.
TEST(MemoryBudget, DecideSections) {
  struct Case {
    std::string typed;
    MemoryFigures figures;
    SectionsVerdict verdict;
    int sections;
    std::int64_t most;  // for a refusal
  };
  // 64 MiB less the margin, 16 bytes a section.
  const std::int64_t room = static_cast<std::int64_t>((56 * kMiB) / 16);
  const MemoryFigures free = Figures({{MemoryKind::kFreeMemory, 64 * kMiB}});
  const MemoryFigures data = Figures({{MemoryKind::kFreeMemory, 20 * kGiB},
                                      {MemoryKind::kDataSize, 64 * kMiB}});
  const MemoryFigures none = Figures({{MemoryKind::kAddressSpace, kMiB}});
  const Case cases[] = {
      {"5", free, SectionsVerdict::kAccepted, 5, 0},
      {"+1 ", free, SectionsVerdict::kAccepted, 1, 0},
      {"01x", free, SectionsVerdict::kAccepted, 1, 0},
      {std::to_string(room), free, SectionsVerdict::kAccepted,
       static_cast<int>(room), 0},
      {std::to_string(room), data, SectionsVerdict::kAccepted,
       static_cast<int>(room), 0},
      {"", free, SectionsVerdict::kUnread, 0, room},
      {"abc", free, SectionsVerdict::kUnread, 0, room},
      {"-x", free, SectionsVerdict::kUnread, 0, room},
      {"99999999999", free, SectionsVerdict::kOutOfRange, INT_MAX, room},
      {"-99999999999", free, SectionsVerdict::kOutOfRange, INT_MIN, room},
      {"0", free, SectionsVerdict::kBelowOne, 0, room},
      {"-7", free, SectionsVerdict::kBelowOne, -7, room},
      {"0x10", free, SectionsVerdict::kBelowOne, 0, room},
      {std::to_string(room + 1), free, SectionsVerdict::kOverBudget,
       static_cast<int>(room + 1), room},
      {std::to_string(room + 1), data, SectionsVerdict::kOverBudget,
       static_cast<int>(room + 1), room},
      {"2147483647", free, SectionsVerdict::kOverBudget, INT_MAX, room},
      // Under the margin: not even one section.
      {"1", none, SectionsVerdict::kOverBudget, 1, 0},
      {"0", none, SectionsVerdict::kBelowOne, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    const TypedSections typed = ReadSections(c.typed);
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, c.figures);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.sections, c.sections);
    EXPECT_EQ(decision.budget.bytes, rodheat::TightestBudget(c.figures).bytes);
    EXPECT_EQ(decision.budget.kind, rodheat::TightestBudget(c.figures).kind);
    EXPECT_EQ(decision.read.text, typed.read.text);
    if (c.verdict == SectionsVerdict::kAccepted) {
      EXPECT_TRUE(decision.accepted());
      ASSERT_NE(decision.profiles[0], nullptr);
      ASSERT_NE(decision.profiles[1], nullptr);
      EXPECT_NE(decision.profiles[0], decision.profiles[1]);
      // Both are whole profiles: their last elements can be written.
      decision.profiles[0][c.sections - 1] = 1;
      decision.profiles[1][c.sections - 1] = 2;
      std::free(decision.profiles[0]);
      std::free(decision.profiles[1]);
    } else {
      EXPECT_FALSE(decision.accepted());
      EXPECT_EQ(decision.most, c.most);
      if (c.verdict == SectionsVerdict::kOverBudget) {
        EXPECT_EQ(decision.room, rodheat::TightestBudget(c.figures).bytes);
      }
      EXPECT_EQ(decision.profiles[0], nullptr);
      EXPECT_EQ(decision.profiles[1], nullptr);
    }
  }
}

// The room a refusal names and the number it names agree, on this
// platform's own figures too: in a 32-bit process the pieces of the
// address space bound the number below what the budget leaves, and the
// room is then what that number takes.
TEST(MemoryBudget, RoomNamedHoldsTheNumberNamed) {
  const MemoryFigures figures[] = {
      Figures({{MemoryKind::kFreeMemory, 64 * kMiB}}),
      Figures({{MemoryKind::kAddressSpace, kMiB}}),
      rodheat::ReadMemoryFigures(),
  };
  for (const MemoryFigures& f : figures) {
    const TypedSections typed = ReadSections("2147483647");
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, f);
    if (decision.accepted()) {  // a 64-bit system with 32 GiB to give
      std::free(decision.profiles[0]);
      std::free(decision.profiles[1]);
      continue;
    }
    ASSERT_EQ(decision.verdict, SectionsVerdict::kOverBudget);
    EXPECT_EQ(rodheat::MaxSections(decision.room), decision.most);
    EXPECT_LE(decision.room, decision.budget.bytes);
  }
}

// A control group that could not be read goes with the decision, for the
// refusal to say that fewer may be allowed.
TEST(MemoryBudget, DecisionKeepsAnUnreadControlGroup) {
  MemoryFigures figures = Figures({{MemoryKind::kFreeMemory, 64 * kMiB}});
  figures.controlGroupUnread = true;
  const TypedSections typed = ReadSections("0");
  EXPECT_TRUE(rodheat::DecideSections(typed.sections, typed.read, figures)
                  .budget.controlGroupUnread);
}

}  // namespace
