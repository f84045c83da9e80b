#include "src/diagnostics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/memory_budget.h"
#include "src/number_input.h"
#include "tests/test_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using rodheat::MemoryBudget;
using rodheat::MemoryFigures;
using rodheat::MemoryKind;
using rodheat::SectionsProblem;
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

TEST(Diagnostics, MaxSectionsIsTwoProfilesOfDoubles) {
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
TEST(Diagnostics, TightestBudget) {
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

// A control group that could not be read is carried into the budget,
// whichever figure is the tightest, and with no figure at all.
TEST(Diagnostics, TightestBudgetKeepsAnUnreadControlGroup) {
  for (MemoryFigures figures :
       {Figures({}), Figures({{MemoryKind::kFreeMemory, 20 * kGiB}}),
        Figures({{MemoryKind::kFreeMemory, 20 * kGiB},
                 {MemoryKind::kAddressSpace, 140 * kMiB}})}) {
    figures.controlGroupUnread = true;
    EXPECT_TRUE(rodheat::TightestBudget(figures).controlGroupUnread);
  }
}

// The announced number is the largest reservable where memory is the
// bound; where the layout of the address space is, it is kept below by
// one profile's worth of the layout's spread (rounded up to a section),
// and never below 0.
TEST(Diagnostics, PromisedSections) {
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
// its heap's start can move (Linux) or two 16 MiB offsets (Windows).
TEST(Diagnostics, AddressLayoutSpread) {
  if (sizeof(void*) >= sizeof(std::uint64_t)) {
    EXPECT_EQ(rodheat::AddressLayoutSpread(), 0u);
  } else {
    EXPECT_GE(rodheat::AddressLayoutSpread(), 32 * kMiB);
    EXPECT_LE(rodheat::AddressLayoutSpread(), kGiB);
  }
}

#ifndef _WIN32
// The one figure of `kind` in `figures`, or nullptr.
const rodheat::MemoryFigure* FigureOf(const MemoryFigures& figures,
                                      MemoryKind kind) {
  const rodheat::MemoryFigure* found = nullptr;
  for (int k = 0; k < figures.count; ++k) {
    if (figures.figure[k].kind != kind) continue;
    EXPECT_EQ(found, nullptr) << "two figures of one kind";
    found = &figures.figure[k];
  }
  return found;
}

// A data-size limit this process sets is read back as a figure of its own:
// the limit less the data in use, so never above the limit and, with far
// less in use than the limit, not far below it. With the limit gone again,
// so is the figure.
TEST(Diagnostics, ALimitSetHereIsReadBack) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &saved), 0);
  // 64 TiB, or what rlim_t holds below "unlimited" on a 32-bit system; more
  // than this process uses even with the sanitizers' shadow memory.
  const std::uint64_t wanted = std::uint64_t{1} << 46;
  const std::uint64_t most =
      static_cast<std::uint64_t>(std::numeric_limits<rlim_t>::max() - 1);
  const rlim_t limit = static_cast<rlim_t>(wanted < most ? wanted : most);
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limit) {
    GTEST_SKIP() << "the hard data-size limit is below " << limit;
  }
  struct rlimit lowered = saved;
  lowered.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &lowered), 0);
  struct rlimit applied {};
  getrlimit(RLIMIT_DATA, &applied);
  const MemoryFigures figures = rodheat::ReadMemoryFigures();
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &saved), 0);
  if (applied.rlim_cur != limit) {
    // qemu-user takes the call and applies nothing.
    GTEST_SKIP() << "the data-size limit is not applied here";
  }

  const rodheat::MemoryFigure* data = FigureOf(figures, MemoryKind::kDataSize);
  ASSERT_NE(data, nullptr);
  EXPECT_LE(data->freeBytes, limit);
  EXPECT_GT(data->freeBytes, limit / 2);
  EXPECT_NE(FigureOf(figures, MemoryKind::kFreeMemory), nullptr);

  if (saved.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(FigureOf(rodheat::ReadMemoryFigures(), MemoryKind::kDataSize),
              nullptr);
  }
}
#endif

#ifndef _WIN32
// Control-group fixtures: a tree standing for / with the files named, each
// "path" -> content; a path ending in "/" is a directory.
using Tree = std::vector<std::pair<std::string, std::string>>;

void Lay(const std::string& root, const Tree& tree) {
  for (const auto& entry : tree) {
    const std::string path = root + entry.first;
    if (path.back() == '/') {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    rodheat_test::WriteFile(path, entry.second);
  }
}

constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();
const char* const kV1 = "/sys/fs/cgroup/memory";
const char* const kV2 = "/sys/fs/cgroup";
const char* const kV1Unlimited = "9223372036854771712\n";

// The room of every level that can be read, the least of them, and
// "unread" wherever a group that may limit memory is there but cannot be
// read: never a silent "no bound".
TEST(Diagnostics, ControlGroupRoom) {
  struct Case {
    const char* name;
    Tree tree;
    std::uint64_t bytes;
    bool unread;
  };
  const std::string v1 = kV1;
  const std::string v2 = kV2;
  const std::string self = "/proc/self/cgroup";
  const Case cases[] = {
      {"NoProc", {{"/", ""}}, kNoBound, true},
      {"KernelWithoutGroups",
       {{"/proc/self/status", "Name: x\n"}},
       kNoBound,
       false},
      {"CgroupFileIsADirectory", {{self + "/", ""}}, kNoBound, true},
      {"V1Hierarchy",
       {{self, "5:cpu:/\n4:memory:/job\n0::/\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/job/memory.limit_in_bytes", "1000\n"},
        {v1 + "/job/memory.usage_in_bytes", "300\n"},
        {v1 + "/job/memory.stat", "cache 5\ntotal_inactive_file 100\n"}},
       800,
       false},
      {"V1AmongOtherControllers",
       {{self, "4:cpuacct,memory,cpu:/job\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/job/memory.limit_in_bytes", "1000\n"},
        {v1 + "/job/memory.usage_in_bytes", "300\n"}},
       700,
       false},
      {"V1ParentTighter",
       {{self, "4:memory:/a/b\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/a/memory.limit_in_bytes", "5000\n"},
        {v1 + "/a/memory.usage_in_bytes", "4900\n"},
        {v1 + "/a/b/memory.limit_in_bytes", "1000\n"},
        {v1 + "/a/b/memory.usage_in_bytes", "300\n"}},
       100,
       false},
      {"V1OverLimit",
       {{self, "4:memory:/job\n"},
        {v1 + "/job/memory.limit_in_bytes", "1000\n"},
        {v1 + "/job/memory.usage_in_bytes", "1300\n"}},
       0,
       false},
      // A container shown its own group as the root of the hierarchy.
      {"V1GroupAsRoot",
       {{self, "4:memory:/docker/abc\n"},
        {v1 + "/memory.limit_in_bytes", "1000\n"},
        {v1 + "/memory.usage_in_bytes", "100\n"}},
       900,
       false},
      {"V1NotMounted", {{self, "4:memory:/job\n0::/\n"}}, kNoBound, true},
      {"V1UsageUnreadable",
       {{self, "4:memory:/job\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/job/memory.limit_in_bytes", "1000\n"}},
       kNoBound,
       true},
      {"V1LimitUnreadable",
       {{self, "4:memory:/job\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/job/memory.limit_in_bytes/", ""}},
       kNoBound,
       true},
      {"V2Hierarchy",
       {{self, "0::/a/b\n"},
        {v2 + "/cgroup.controllers", "cpuset cpu io memory pids\n"},
        {v2 + "/a/cgroup.controllers", "memory\n"},
        {v2 + "/a/memory.max", "max\n"},
        {v2 + "/a/memory.current", "999999\n"},
        {v2 + "/a/b/cgroup.controllers", "memory\n"},
        {v2 + "/a/b/memory.max", "2000\n"},
        {v2 + "/a/b/memory.current", "500\n"},
        {v2 + "/a/b/memory.stat", "anon 1\ninactive_file 100\n"}},
       1600,
       false},
      {"V2ControllerOffInTheGroup",
       {{self, "0::/a/b\n"},
        {v2 + "/cgroup.controllers", "memory\n"},
        {v2 + "/a/cgroup.controllers", "memory\n"},
        {v2 + "/a/memory.max", "4000\n"},
        {v2 + "/a/memory.current", "1000\n"},
        {v2 + "/a/b/cgroup.controllers", "cpu\n"}},
       3000,
       false},
      {"V2Root",
       {{self, "0::/\n"}, {v2 + "/cgroup.controllers", "cpu memory\n"}},
       kNoBound,
       false},
      // A namespace whose root is the group itself.
      {"V2NamespaceRoot",
       {{self, "0::/\n"},
        {v2 + "/cgroup.controllers", "memory\n"},
        {v2 + "/memory.max", "3000\n"},
        {v2 + "/memory.current", "1000\n"}},
       2000,
       false},
      {"V2WithoutMemoryController",
       {{self, "0::/a\n"}, {v2 + "/cgroup.controllers", "cpu memoryx io\n"}},
       kNoBound,
       false},
      {"V2BesideV1",
       {{self, "3:cpu:/\n0::/a\n"},
        {v2 + "/cpu/", ""},
        {v2 + "/unified/cgroup.controllers", "memory\n"},
        {v2 + "/unified/a/cgroup.controllers", "memory\n"},
        {v2 + "/unified/a/memory.max", "3000\n"},
        {v2 + "/unified/a/memory.current", "1000\n"}},
       2000,
       false},
      // Memory is in the v1 hierarchy, so the v2 line cannot bound it.
      {"HybridWithMemoryInV1",
       {{self, "4:memory:/job\n0::/elsewhere\n"},
        {v1 + "/memory.limit_in_bytes", kV1Unlimited},
        {v1 + "/job/memory.limit_in_bytes", "1000\n"},
        {v1 + "/job/memory.usage_in_bytes", "300\n"}},
       700,
       false},
      {"V2NotMounted", {{self, "0::/a\n"}, {v2 + "/", ""}}, kNoBound, true},
      {"V2GroupMissing",
       {{self, "0::/a/b\n"},
        {v2 + "/cgroup.controllers", "memory\n"},
        {v2 + "/a/cgroup.controllers", "memory\n"},
        {v2 + "/a/memory.max", "4000\n"},
        {v2 + "/a/memory.current", "1000\n"}},
       kNoBound,
       true},
      {"V2UsageUnreadable",
       {{self, "0::/a\n"},
        {v2 + "/cgroup.controllers", "memory\n"},
        {v2 + "/a/cgroup.controllers", "memory\n"},
        {v2 + "/a/memory.max", "4000\n"}},
       kNoBound,
       true},
      {"V2LimitUnreadable",
       {{self, "0::/a\n"},
        {v2 + "/cgroup.controllers", "memory\n"},
        {v2 + "/a/cgroup.controllers", "memory\n"},
        {v2 + "/a/memory.max/", ""}},
       kNoBound,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rodheat_test::TempDir dir;
    Lay(dir.path(), c.tree);
    const rodheat::ControlGroupRoom room =
        rodheat::ReadControlGroupRoom(dir.path().c_str());
    EXPECT_EQ(room.bytes, c.bytes);
    EXPECT_EQ(room.unread, c.unread);
  }
}
#endif

// A cap set by the process bounds the budget as free memory would, margin
// and all, and leaves a tighter figure of the system in place.
TEST(Diagnostics, CappedBudget) {
  const MemoryBudget uncapped = rodheat::MemoryBudgetNow();
  rodheat::CapMemoryBudget(40 * kMiB);
  const MemoryBudget capped = rodheat::MemoryBudgetNow();
  rodheat::CapMemoryBudget(std::numeric_limits<std::uint64_t>::max());
  if (uncapped.bytes > 32 * kMiB) {
    EXPECT_EQ(capped.bytes, 40 * kMiB - rodheat::kMemoryMargin);
    EXPECT_EQ(capped.kind, MemoryKind::kFreeMemory);
  } else {
    EXPECT_EQ(capped.bytes, uncapped.bytes);
  }
}

SectionsVerdict Verdict(std::uint64_t bytes, MemoryKind kind, std::int64_t most,
                        bool allocationFailed = false) {
  SectionsVerdict verdict;
  verdict.budget = {bytes, kind};
  verdict.allocationFailed = allocationFailed;
  verdict.most = most;
  return verdict;
}

SectionsVerdict Unread(SectionsVerdict verdict) {
  verdict.budget.controlGroupUnread = true;
  return verdict;
}

// The number of sections read from `typed` as the program reads it (0
// where the read does not start), and what the read saw.
struct TypedSections {
  int sections = 0;
  rodheat::NumberRead read;
};

TypedSections ReadSections(const std::string& typed) {
  std::stringbuf source(typed);
  rodheat::NumberReader reader(&source);
  TypedSections result;
  reader.ReadInt(result.sections);
  result.read = reader.last();
  return result;
}

TEST(Diagnostics, UsableSectionsGiveNoProblem) {
  for (const char* typed : {"1", "67108864", "+1 ", "01x"}) {
    SCOPED_TRACE(typed);
    SectionsVerdict verdict = Verdict(kGiB, MemoryKind::kFreeMemory, 67108864);
    const TypedSections read = ReadSections(typed);
    verdict.read = read.read;
    EXPECT_EQ(SectionsProblem(read.sections, verdict), "");
  }
}

TEST(Diagnostics, UnusableSectionsSayWhatIsWrongAndWhatIsAccepted) {
  struct Case {
    std::string typed;  // what the number of sections is read from
    SectionsVerdict verdict;
    std::string message;
  };
  const std::string whole = "; it must be a whole number from 1 to 67108864";
  const std::string atMost =
      "; the number of sections must be at most 67108864";
  const std::string unread =
      ", or fewer if the memory limit of this process's control group, which "
      "could not be read, is tighter";
  const std::string noneFits =
      "; there is not enough memory for even one section";
  const SectionsVerdict free = Verdict(kGiB, MemoryKind::kFreeMemory, 67108864);
  const Case cases[] = {
      // No number: where the reading stopped, as for a temperature.
      {"", free,
       "rodheat: the number of sections could not be read: the input ended" +
           whole},
      {" \n\t", free,
       "rodheat: the number of sections could not be read: the input ended" +
           whole},
      {"abc 1 2", free,
       "rodheat: the number of sections could not be read at \"a\"" + whole},
      {"\x1b[2J", free,
       "rodheat: the number of sections could not be read at \"\\x1B\"" +
           whole},
      {"-x", free,
       "rodheat: the number of sections could not be read from \"-x\"" + whole},
      {"+ 5", free,
       "rodheat: the number of sections could not be read from \"+\"" + whole},
      // Out of range: every digit was read, and is shown, cut when long.
      {"99999999999 1 2", Verdict(64 * kGiB, MemoryKind::kFreeMemory, INT_MAX),
       "rodheat: the number of sections \"99999999999\" is out of range; it "
       "must be a whole number from 1 to 2147483647"},
      {"-99999999999x", free,
       "rodheat: the number of sections \"-99999999999\" is out of range" +
           whole},
      {std::string(40, '9'), free,
       "rodheat: the number of sections \"" + std::string(24, '9') +
           "...\" is out of range" + whole},
      // Below 1: the text it was read from, where that is more than the
      // number, up to the character the reading stopped at.
      {"0 1 2", free, "rodheat: the number of sections is 0" + whole},
      {"-7", free, "rodheat: the number of sections is -7" + whole},
      {"0x10", free,
       "rodheat: the number of sections is 0 (read from \"0x\")" + whole},
      {"-0\n", free,
       "rodheat: the number of sections is 0 (read from \"-0\")" + whole},
      {"00", free,
       "rodheat: the number of sections is 0 (read from \"00\")" + whole},
      {"-07,5", free,
       "rodheat: the number of sections is -7 (read from \"-07,\")" + whole},
      {"0\"", free,
       "rodheat: the number of sections is 0 (read from \"0\\\"\")" + whole},
      {std::string(30, '0') + "x", free,
       "rodheat: the number of sections is 0 (read from \"" +
           std::string(24, '0') + "...\")" + whole},
      // Each figure in the words of what it measured.
      {"2147483647", Verdict(24 * kGiB, MemoryKind::kFreeMemory, 1610612736),
       "rodheat: 2147483647 sections need 32.0 GiB for the two temperature "
       "profiles, more than the 24.0 GiB of free memory; the number of "
       "sections must be at most 1610612736"},
      {"100000000", Verdict(kGiB, MemoryKind::kAddressSpace, 67108864),
       "rodheat: 100000000 sections need 1.5 GiB for the two temperature "
       "profiles, more than the 1.0 GiB left under the address-space limit" +
           atMost},
      {"100000000", Verdict(kGiB, MemoryKind::kDataSize, 67108864),
       "rodheat: 100000000 sections need 1.5 GiB for the two temperature "
       "profiles, more than the 1.0 GiB left under the data-size limit" +
           atMost},
      {"+100000000", Verdict(kGiB, MemoryKind::kControlGroup, 67108864),
       "rodheat: 100000000 sections (read from \"+100000000\") need 1.5 GiB "
       "for the two temperature profiles, more than the 1.0 GiB left under "
       "the control group's memory limit" +
           atMost},
      // One section over: the two sizes never read the same.
      {"67108865", free,
       "rodheat: 67108865 sections need 1073741840 bytes for the two "
       "temperature profiles, more than the 1073741824 bytes of free memory" +
           atMost},
      {"5", Verdict(0, MemoryKind::kAddressSpace, 0),
       "rodheat: 5 sections need 80 bytes for the two temperature profiles, "
       "more than the 0 bytes left under the address-space limit" +
           noneFits},
      {"1000", Verdict(kGiB, MemoryKind::kFreeMemory, 700, true),
       "rodheat: the 15.6 KiB that the two temperature profiles of 1000 "
       "sections need could not be allocated; the number of sections must be "
       "at most 700"},
      {"1000.5", Verdict(kGiB, MemoryKind::kFreeMemory, 700, true),
       "rodheat: the 15.6 KiB that the two temperature profiles of 1000 "
       "sections (read from \"1000.\") need could not be allocated; the "
       "number of sections must be at most 700"},
      {"0", Verdict(0, MemoryKind::kDataSize, 0),
       "rodheat: the number of sections is 0" + noneFits},
      {"x", Verdict(0, MemoryKind::kDataSize, 0),
       "rodheat: the number of sections could not be read at \"x\"" + noneFits},
      // A control group that could not be read may allow fewer, whatever
      // the message.
      {"", Unread(free),
       "rodheat: the number of sections could not be read: the input ended" +
           whole + unread},
      {"-7", Unread(free),
       "rodheat: the number of sections is -7" + whole + unread},
      {"99999999999", Unread(free),
       "rodheat: the number of sections \"99999999999\" is out of range" +
           whole + unread},
      {"2147483647",
       Unread(Verdict(24 * kGiB, MemoryKind::kFreeMemory, 1610612736)),
       "rodheat: 2147483647 sections need 32.0 GiB for the two temperature "
       "profiles, more than the 24.0 GiB of free memory; the number of "
       "sections must be at most 1610612736" +
           unread},
      {"100000000", Unread(Verdict(kGiB, MemoryKind::kDataSize, 67108864)),
       "rodheat: 100000000 sections need 1.5 GiB for the two temperature "
       "profiles, more than the 1.0 GiB left under the data-size limit" +
           atMost + unread},
      {"1000", Unread(Verdict(kGiB, MemoryKind::kFreeMemory, 700, true)),
       "rodheat: the 15.6 KiB that the two temperature profiles of 1000 "
       "sections need could not be allocated; the number of sections must be "
       "at most 700" +
           unread},
      {"5", Unread(Verdict(0, MemoryKind::kAddressSpace, 0)),
       "rodheat: 5 sections need 80 bytes for the two temperature profiles, "
       "more than the 0 bytes left under the address-space limit" +
           noneFits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    SectionsVerdict verdict = c.verdict;
    const TypedSections read = ReadSections(c.typed);
    verdict.read = read.read;
    EXPECT_EQ(SectionsProblem(read.sections, verdict), c.message);
  }
}

// A number of sections followed by more text than a blank: what it was read
// as, and that the temperatures are read from where it stopped. Blanks or
// the end of the input after it, or a failed read, say nothing.
TEST(Diagnostics, SectionsRunningIntoText) {
  struct Case {
    const char* typed;
    const char* warning;
  };
  const Case cases[] = {
      {"1e3",
       "rodheat: warning: the number of sections is 1, read up to "
       "\"e\", and the temperatures are read from there"},
      {"10.5",
       "rodheat: warning: the number of sections is 10, read up to "
       "\".\", and the temperatures are read from there"},
      {"+05,",
       "rodheat: warning: the number of sections is 5, read up to "
       "\",\", and the temperatures are read from there"},
      {"5\x1b[2J",
       "rodheat: warning: the number of sections is 5, read up to "
       "\"\\x1B\", and the temperatures are read from there"},
      {"5\"",
       "rodheat: warning: the number of sections is 5, read up to "
       "\"\\\"\", and the temperatures are read from there"},
      {"\xA0"
       "5",
       ""},  // not read at all
      {"5", ""},
      {"5 0 100", ""},
      {"5\t", ""},
      {"5\r\n", ""},
      {"99999999999x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    const TypedSections read = ReadSections(c.typed);
    EXPECT_EQ(rodheat::SectionsRunOnWarning(read.sections, read.read),
              c.warning);
  }
  // A long run of digits, cut in what the read keeps, still tells.
  const TypedSections zeros = ReadSections(std::string(40, '0') + "7;");
  EXPECT_EQ(rodheat::SectionsRunOnWarning(zeros.sections, zeros.read),
            "rodheat: warning: the number of sections is 7, read up to \";\", "
            "and the temperatures are read from there");
}

TEST(Diagnostics, ByteSizes) {
  EXPECT_EQ(rodheat::ByteSize(0), "0 bytes");
  EXPECT_EQ(rodheat::ByteSize(1023), "1023 bytes");
  EXPECT_EQ(rodheat::ByteSize(1536), "1.5 KiB");
  EXPECT_EQ(rodheat::ByteSize(512 * 1024 * 1024), "512 MiB");
  EXPECT_EQ(rodheat::ByteSize(kGiB * 47 / 2), "23.5 GiB");
  EXPECT_EQ(rodheat::ByteSize(UINT64_MAX), "16 EiB");
}

// A need and a budget that ByteSize would show alike get as many decimals
// as tell them apart, or exact counts.
TEST(Diagnostics, ByteSizePairsDiffer) {
  struct Case {
    std::uint64_t larger, smaller;
    const char* largerText;
    const char* smallerText;
  };
  const Case cases[] = {
      {3 * kGiB, kGiB, "3 GiB", "1 GiB"},
      {kGiB * 47 / 2 + 100 * kMiB, kGiB * 47 / 2, "23.6 GiB", "23.5 GiB"},
      {kGiB * 47 / 2 + 10 * kMiB, kGiB * 47 / 2, "23.51 GiB", "23.50 GiB"},
      {kGiB + 16, kGiB, "1073741840 bytes", "1073741824 bytes"},
      {32 * kGiB, 132 * kMiB, "32 GiB", "132 MiB"},
      {kGiB * 3 / 2, kGiB, "1.5 GiB", "1.0 GiB"},
      {kGiB * 47 / 2 + 16, kGiB * 47 / 2, "25232932880 bytes",
       "25232932864 bytes"},
  };
  for (const Case& c : cases) {
    std::string larger, smaller;
    rodheat::ByteSizes(c.larger, c.smaller, &larger, &smaller);
    EXPECT_EQ(larger, c.largerText);
    EXPECT_EQ(smaller, c.smallerText);
  }
}

TEST(Diagnostics, UnstableWarningNamesCoefficientAndSections) {
  EXPECT_EQ(rodheat::UnstableWarning(28, 0.50176),
            "rodheat: warning: the coefficient a = 0.50176 exceeds 0.5, so "
            "the explicit scheme is unstable for 28 sections and the rows "
            "grow without bound");
}

}  // namespace

namespace {

// What cannot be allocated after the memory check ends the run with one
// message on standard error and the status given, not an abort. (The
// sanitizers' allocators report a failed allocation themselves.)
TEST(DiagnosticsDeathTest, OutOfMemoryEndsWithOneMessage) {
#if defined(RODHEAT_SANITIZED) || !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "no death test of the allocator here";
#else
  const auto allocateTooMuch = [] {
    rodheat::InitOutOfMemory(7);
    // More than any address space holds, so malloc fails on every system;
    // volatile, so that the compiler does not see the size.
    volatile std::size_t bytes =
        std::numeric_limits<std::size_t>::max() / 4 * 3;
    ::operator delete(::operator new(bytes));
  };
  EXPECT_EXIT(allocateTooMuch(), testing::ExitedWithCode(7),
              "^rodheat: out of memory\n$");
#endif
}

}  // namespace
