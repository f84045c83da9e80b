// The decision on the number of sections and the budget it is judged by.
#include "src/memory_budget.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// Blocks of doubles handed out by their count alone, so that any size can
// be asked for: a block is granted while all that is granted and not yet
// freed stays within `capacity` doubles and `refused` (where given) does
// not name its count. Each block is a token of one double; nothing is
// written to it.
class FakeMemory final : public rodheat::ProfileMemory {
 public:
  explicit FakeMemory(std::uint64_t capacity, std::uint64_t spread = 0,
                      std::function<bool(std::size_t)> refused = nullptr)
      : capacity_(capacity), spread_(spread), refused_(std::move(refused)) {}
  ~FakeMemory() {
    for (const auto& [block, count] : granted_) delete block;
  }

  double* Allocate(std::size_t count) override {
    asked.push_back(count);
    if (!Grants(count)) return nullptr;
    double* const block = new double;
    granted_[block] = count;
    inUse_ += count;
    return block;
  }
  void Free(double* block) override {
    const auto found = granted_.find(block);
    ASSERT_NE(found, granted_.end()) << "a block it never gave was freed";
    inUse_ -= found->second;
    granted_.erase(found);
    delete block;
  }
  std::uint64_t LayoutSpread() override { return spread_; }

  // Whether two profiles of `sections` would be granted now, as
  // LargestReservable must find.
  bool PairFits(std::int64_t sections) const {
    const std::size_t count = static_cast<std::size_t>(sections);
    return sections < 1 || (count <= (capacity_ - inUse_) / 2 &&
                            !(refused_ && refused_(count)));
  }
  // Blocks granted and not freed.
  std::size_t Outstanding() const { return granted_.size(); }
  std::size_t CountOf(double* block) const {
    const auto found = granted_.find(block);
    return found == granted_.end() ? 0 : found->second;
  }

  std::vector<std::size_t> asked;  // the count of every block asked for

 private:
  bool Grants(std::size_t count) const {
    return count <= capacity_ - inUse_ && !(refused_ && refused_(count));
  }

  std::uint64_t capacity_;
  std::uint64_t spread_;
  std::function<bool(std::size_t)> refused_;
  std::uint64_t inUse_ = 0;
  std::map<double*, std::size_t> granted_;
};

// The search finds the exact number whose two profiles are granted when
// one more is not, from nothing to the top of the range, and frees all it
// took; a first profile granted without its second is given back, or the
// rest of the search would find less room than there is.
TEST(MemoryBudget, LargestReservable) {
  struct Case {
    std::int64_t most;
    std::uint64_t capacity;  // in doubles
    std::int64_t largest;
  };
  const std::int64_t top = INT_MAX;
  const std::uint64_t huge = std::uint64_t{1} << 40;
  const Case cases[] = {
      {1000000, 0, 0},
      {1000000, 1, 0},
      {1000000, 2, 1},
      {1000000, 3, 1},
      {1000000, 2 * 12345, 12345},
      {1000000, 2 * 12345 + 1, 12345},
      {1000000, 2 * 999999 + 1, 999999},
      {1000000, 2 * 1000000, 1000000},
      {1000000, huge, 1000000},
      {1, 1, 0},
      {1, 2, 1},
      {0, huge, 0},
      {-3, huge, 0},
      {top, 2 * std::uint64_t{top} - 1, top - 1},
      {top, 2 * std::uint64_t{top}, top},
      {top, 2 * std::uint64_t{54321}, 54321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " doubles, at most " +
                 std::to_string(c.most));
    FakeMemory memory(c.capacity);
    EXPECT_EQ(rodheat::LargestReservable(c.most, memory), c.largest);
    EXPECT_EQ(memory.Outstanding(), 0u);
    if (c.most < 1) {
      EXPECT_TRUE(memory.asked.empty());
    }
  }
}

// Where the allocator grants some numbers but not all below them (small
// blocks from a heap that has run into a mapping, large ones mapped on
// their own), the number found is one whose profiles were granted, with
// one more refused.
TEST(MemoryBudget, LargestReservableWhereAllocationsFailOutOfOrder) {
  const std::int64_t most = 1000000;
  const auto refused = [](std::size_t count) {
    return count >= 5000 && count <= 600000;
  };
  FakeMemory memory(2 * 900000, 0, refused);
  const std::int64_t found = rodheat::LargestReservable(most, memory);
  EXPECT_TRUE(memory.PairFits(found)) << found;
  EXPECT_FALSE(memory.PairFits(found + 1)) << found;
  EXPECT_EQ(memory.Outstanding(), 0u);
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
    rodheat::SystemProfileMemory memory;
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, c.figures, memory);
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

// What a decision takes from the allocator: an accepted number's two
// profiles, kept; in a refusal where the address space is vast beside any
// two profiles, nothing, however large the budget, for the number it names
// is the budget's. Where the address space may be the bound, a refusal
// names what the search finds, less the layout's spread; where the
// profiles of a number within the budget are not granted, the search
// below it.
TEST(MemoryBudget, DecisionAllocatesOnlyWhatItNeeds) {
  struct Case {
    const char* typed;
    std::uint64_t spread;
    std::uint64_t capacity;  // in doubles
    SectionsVerdict verdict;
    std::int64_t most;
    bool searched;
  };
  // A budget of 20 GiB less the margin, 16 bytes a section, as far as one
  // array can count.
  const MemoryFigures figures = Figures({{MemoryKind::kFreeMemory, 20 * kGiB}});
  const std::uint64_t budget = 20 * kGiB - rodheat::kMemoryMargin;
  const std::int64_t room = rodheat::MaxSections(budget);
  const std::uint64_t all = std::uint64_t{1} << 40;
  const std::uint64_t spread = 8000;  // 1000 doubles
  const Case cases[] = {
      {"abc", 0, all, SectionsVerdict::kUnread, room, false},
      {"", 0, all, SectionsVerdict::kUnread, room, false},
      {"-7", 0, all, SectionsVerdict::kBelowOne, room, false},
      {"99999999999", 0, all, SectionsVerdict::kOutOfRange, room, false},
      {"2147483647", 0, all, SectionsVerdict::kOverBudget, room, false},
      // The budget is the bound even where the allocator would grant less.
      {"abc", 0, 2 * 1000000, SectionsVerdict::kUnread, room, false},
      {"abc", spread, all, SectionsVerdict::kUnread, room, true},
      {"abc", spread, 2 * 1000000, SectionsVerdict::kUnread, 999000, true},
      {"0", spread, 2 * 1000000, SectionsVerdict::kBelowOne, 999000, true},
      {"2147483647", spread, 2 * 1000000, SectionsVerdict::kOverBudget, 999000,
       true},
      {"5000000", 0, 2 * 1000000, SectionsVerdict::kNotAllocated, 1000000,
       true},
      {"5000000", spread, 2 * 1000000, SectionsVerdict::kNotAllocated, 999000,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + ", spread " + std::to_string(c.spread) +
                 ", " + std::to_string(c.capacity) + " doubles");
    FakeMemory memory(c.capacity, c.spread);
    const TypedSections typed = ReadSections(c.typed);
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, figures, memory);
    EXPECT_EQ(decision.verdict, c.verdict);
    EXPECT_EQ(decision.most, c.most);
    if (c.verdict != SectionsVerdict::kNotAllocated) {
      EXPECT_EQ(decision.room, c.most == room
                                   ? budget
                                   : 16 * static_cast<std::uint64_t>(c.most));
    }
    EXPECT_EQ(decision.profiles[0], nullptr);
    EXPECT_EQ(decision.profiles[1], nullptr);
    EXPECT_EQ(memory.Outstanding(), 0u);
    EXPECT_EQ(!memory.asked.empty(), c.searched);
  }

  // Accepted: the two profiles and no more, kept for the run.
  for (const std::uint64_t layout : {std::uint64_t{0}, spread}) {
    FakeMemory memory(all, layout);
    const TypedSections typed = ReadSections("5");
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, figures, memory);
    ASSERT_TRUE(decision.accepted());
    EXPECT_EQ(memory.asked, (std::vector<std::size_t>{5, 5}));
    EXPECT_EQ(memory.Outstanding(), 2u);
    EXPECT_NE(decision.profiles[0], decision.profiles[1]);
    EXPECT_EQ(memory.CountOf(decision.profiles[0]), 5u);
    EXPECT_EQ(memory.CountOf(decision.profiles[1]), 5u);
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
    rodheat::SystemProfileMemory memory;
    const rodheat::SectionsDecision decision =
        rodheat::DecideSections(typed.sections, typed.read, f, memory);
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
  rodheat::SystemProfileMemory memory;
  EXPECT_TRUE(
      rodheat::DecideSections(typed.sections, typed.read, figures, memory)
          .budget.controlGroupUnread);
}

}  // namespace
