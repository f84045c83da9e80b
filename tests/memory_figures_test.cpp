// The memory figures the system gives: limits read back, control groups
// laid out as fixtures, and the spread of a process's address layout.
#include "src/memory_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#endif

namespace {

using rodheat::MemoryFigures;
using rodheat::MemoryKind;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A 64-bit process keeps nothing back for its layout, a 32-bit one what
// its system's random placement can move: on Linux two offsets of 2^bits
// pages (16 bits at most, and where unread) and 32 MiB for the heap's
// start, on Windows two offsets of 256 granules of 64 KiB.
TEST(MemoryFigures, AddressLayoutSpread) {
#ifdef _WIN32
  EXPECT_EQ(rodheat::WindowsLayoutSpread(8), 0u);
  EXPECT_EQ(rodheat::WindowsLayoutSpread(4), 32 * kMiB);
#else
  struct Case {
    unsigned pointerBytes;
    std::uint64_t bits, page, spread;
  };
  const Case cases[] = {
      {8, 28, 4096, 0},
      {8, rodheat::kUnreadBits, 4096, 0},
      {4, 8, 4096, 2 * 4096 * 256 + 32 * kMiB},
      {4, 16, 4096, 2 * 4096 * 65536 + 32 * kMiB},
      {4, 20, 4096, 2 * 4096 * 65536 + 32 * kMiB},
      {4, rodheat::kUnreadBits, 4096, 2 * 4096 * 65536 + 32 * kMiB},
      {4, 8, 65536, 2 * 65536 * 256 + 32 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pointerBytes) + " bytes, " +
                 std::to_string(c.bits) + " bits");
    EXPECT_EQ(rodheat::LinuxLayoutSpread(c.pointerBytes, c.bits, c.page),
              c.spread);
  }
#endif
  // And the process itself is one of these.
  if (sizeof(void*) >= sizeof(std::uint64_t)) {
    EXPECT_EQ(rodheat::AddressLayoutSpread(), 0u);
  } else {
    EXPECT_GE(rodheat::AddressLayoutSpread(), 32 * kMiB);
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
TEST(MemoryFigures, ALimitSetHereIsReadBack) {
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
TEST(MemoryFigures, ControlGroupRoom) {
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

// Free memory from meminfo's kB fields (1024 bytes each), less under strict
// overcommit (mode 2) to what the commit limit leaves; no bound where
// neither MemAvailable nor the commit fields can be read.
TEST(MemoryFigures, FreeMemory) {
  const std::string meminfo = "/proc/meminfo";
  const std::string mode = "/proc/sys/vm/overcommit_memory";
  const std::string fields =
      "MemTotal:        8000000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "CommitLimit:     5000000 kB\n"
      "Committed_AS:    4500000 kB\n";
  const std::string overCommitted =
      "MemAvailable:    2000000 kB\n"
      "CommitLimit:     5000000 kB\n"
      "Committed_AS:    6000000 kB\n";
  struct Case {
    const char* name;
    Tree tree;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"Heuristic", {{meminfo, fields}, {mode, "0\n"}}, 2000000 * 1024ull},
      {"Always", {{meminfo, fields}, {mode, "1\n"}}, 2000000 * 1024ull},
      {"Strict", {{meminfo, fields}, {mode, "2\n"}}, 500000 * 1024ull},
      {"StrictOverCommitted", {{meminfo, overCommitted}, {mode, "2\n"}}, 0},
      {"StrictRoomierThanAvailable",
       {{meminfo,
         "MemAvailable: 1000 kB\nCommitLimit: 9000 kB\nCommitted_AS: 10 "
         "kB\n"},
        {mode, "2\n"}},
       1000 * 1024ull},
      {"StrictWithoutCommitFields",
       {{meminfo, "MemAvailable: 1000 kB\n"}, {mode, "2\n"}},
       1000 * 1024ull},
      {"NoModeFile", {{meminfo, fields}}, 2000000 * 1024ull},
      {"ModeMalformed",
       {{meminfo, fields}, {mode, "strict\n"}},
       2000000 * 1024ull},
      {"NoProc", {{"/", ""}}, kNoBound},
      {"NoMeminfo", {{mode, "2\n"}}, kNoBound},
      {"NoMemAvailable",
       {{meminfo, "MemTotal: 8000000 kB\nMemFree: 10 kB\n"}, {mode, "0\n"}},
       kNoBound},
      {"MemAvailableMalformed",
       {{meminfo, "MemAvailable:    lots kB\n"}, {mode, "0\n"}},
       kNoBound},
      {"MemAvailableOverflows",
       {{meminfo, "MemAvailable: 18446744073709551615 kB\n"}, {mode, "0\n"}},
       kNoBound},
      {"StrictWithoutMemAvailable",
       {{meminfo, "CommitLimit: 5000 kB\nCommitted_AS: 4000 kB\n"},
        {mode, "2\n"}},
       1000 * 1024ull},
      {"EmptyMeminfo", {{meminfo, ""}, {mode, "2\n"}}, kNoBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rodheat_test::TempDir dir;
    Lay(dir.path(), c.tree);
    EXPECT_EQ(rodheat::ReadFreeMemory(dir.path().c_str()), c.bytes);
  }
}

// The figures of this process's own use: what each limit leaves, and the
// address range of a 32-bit process. A use beyond what 32-bit pointers can
// address (qemu-user shows the emulator's own), or more data than address
// space, is not believed; where the use is not known, a limit's room is
// measured by mapping (here a fake that answers the cap less 1 MiB), and a
// 32-bit process is bounded by its whole range.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
struct MappableCall {
  std::uint64_t cap;
  bool writable;
  bool operator==(const MappableCall& other) const {
    return cap == other.cap && writable == other.writable;
  }
};
std::vector<MappableCall> mappableCalls;
std::uint64_t FakeMappable(std::uint64_t cap, bool writable) {
  mappableCalls.push_back({cap, writable});
  return cap - kMiB;
}

TEST(MemoryFigures, UseFigures) {
  using Figures = std::vector<std::pair<MemoryKind, std::uint64_t>>;
  constexpr std::uint64_t none = rodheat::kNoLimit;
  constexpr std::uint64_t unread = rodheat::kUnreadUse;
  constexpr std::uint64_t range = 4 * kGiB;
  // What qemu-arm's /proc/self/status said of a 32-bit program.
  constexpr std::uint64_t qemuVmSize = std::uint64_t{4422448} * 1024;
  const MemoryKind space = MemoryKind::kAddressSpace;
  const MemoryKind data = MemoryKind::kDataSize;
  const MemoryKind addressRange = MemoryKind::kAddressRange;
  struct Case {
    const char* name;
    rodheat::ProcessUse use;
    Figures figures;
    std::vector<MappableCall> calls;
  };
  const Case cases[] = {
      {"Unlimited", {8, none, none, 100 * kMiB, 50 * kMiB}, {}, {}},
      {"AddressSpaceLimit",
       {8, kGiB, none, 100 * kMiB, 50 * kMiB},
       {{space, 924 * kMiB}},
       {}},
      {"DataLimit",
       {8, none, kGiB, 100 * kMiB, 50 * kMiB},
       {{data, 974 * kMiB}},
       {}},
      {"OverTheLimit",
       {8, 64 * kMiB, none, 100 * kMiB, 50 * kMiB},
       {{space, 0}},
       {}},
      {"MoreDataThanAddressSpace",
       {8, kGiB, 512 * kMiB, 100 * kMiB, 200 * kMiB},
       {{space, 924 * kMiB}, {data, 511 * kMiB}},
       {{512 * kMiB, true}}},
      {"UseUnread",
       {8, kGiB, 512 * kMiB, unread, unread},
       {{space, kGiB - kMiB}, {data, 511 * kMiB}},
       {{kGiB, false}, {512 * kMiB, true}}},
      {"Narrow",
       {4, none, none, 100 * kMiB, 50 * kMiB},
       {{addressRange, range - 100 * kMiB}},
       {}},
      {"NarrowUseUnread",
       {4, none, none, unread, unread},
       {{addressRange, range}},
       {}},
      {"NarrowUseOfTheWholeRange",
       {4, none, none, range, 50 * kMiB},
       {{addressRange, 0}},
       {}},
      {"NarrowUseBeyondTheRange",
       {4, none, none, range + 1024, 50 * kMiB},
       {{addressRange, range}},
       {}},
      {"NarrowUnderQemu",
       {4, kGiB, 512 * kMiB, qemuVmSize, 50 * kMiB},
       {{space, kGiB - kMiB}, {data, 511 * kMiB}, {addressRange, range}},
       {{kGiB, false}, {512 * kMiB, true}}},
      {"NarrowLimits",
       {4, kGiB, 512 * kMiB, 100 * kMiB, 50 * kMiB},
       {{space, 924 * kMiB},
        {data, 462 * kMiB},
        {addressRange, range - 100 * kMiB}},
       {}},
      {"NarrowLimitsBeyondTheRange",
       {4, 8 * kGiB, 8 * kGiB, 100 * kMiB, 50 * kMiB},
       {{space, 8 * kGiB - 100 * kMiB},
        {data, 8 * kGiB - 50 * kMiB},
        {addressRange, range - 100 * kMiB}},
       {}},
      {"NarrowLimitsAtTheRangeUseUnread",
       {4, range, 8 * kGiB, unread, unread},
       {{addressRange, range}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFigures figures;
    mappableCalls.clear();
    rodheat::AddUseFigures(figures, c.use, FakeMappable);
    Figures got;
    for (int k = 0; k < figures.count; ++k) {
      got.emplace_back(figures.figure[k].kind, figures.figure[k].freeBytes);
    }
    EXPECT_EQ(got, c.figures);
    EXPECT_EQ(mappableCalls, c.calls);
  }
}

// The bytes of a "Name:   123 kB" line of /proc/self/status, read without
// allocating, so that the reading itself maps nothing; 0 if not found.
std::uint64_t StatusBytes(const char* name) {
  char text[8192];
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  const char* const line = std::strstr(text, name);
  if (line == nullptr) return 0;
  return std::strtoull(line + std::strlen(name), nullptr, 10) * 1024;
}

// Under a limit this process sets, MappableBytes finds what the kernel's
// accounting leaves, to the page (the kernel counts whole pages of the
// limit), as /proc/self/status shows the use; no more than it is asked;
// the data-size limit bounds writable memory only; and all it mapped is
// given back.
TEST(MemoryFigures, MappableUnderALimit) {
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  struct Case {
    const char* name;
    int resource;
    const char* field;
    bool writable;
  };
  const Case cases[] = {
      {"AddressSpace", RLIMIT_AS, "VmSize:", false},
      {"DataSize", RLIMIT_DATA, "VmData:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t used = StatusBytes(c.field);
    if (used == 0) GTEST_SKIP() << "no /proc/self/status here";
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(c.resource, &saved), 0);
    const std::uint64_t limit = used + 64 * kMiB + 123;
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < limit) {
      GTEST_SKIP() << "the limit is already below " << limit;
    }
    struct rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(c.resource, &lowered), 0);
    struct rlimit applied {};
    getrlimit(c.resource, &applied);
    const std::uint64_t room = rodheat::MappableBytes(limit, c.writable);
    const std::uint64_t usedAfter = StatusBytes(c.field);
    const std::uint64_t capped =
        rodheat::MappableBytes(16 * kMiB + 5, c.writable);
    const std::uint64_t otherKind = rodheat::MappableBytes(kGiB, !c.writable);
    ASSERT_EQ(setrlimit(c.resource, &saved), 0);
    if (applied.rlim_cur != lowered.rlim_cur) {
      GTEST_SKIP() << "the limit is not applied here";
    }
    ASSERT_EQ(usedAfter, used) << "the use moved while it was measured";
    EXPECT_EQ(room, (limit / page) * page - used);
    EXPECT_EQ(capped, 16 * kMiB);
    if (c.resource == RLIMIT_DATA) {
      EXPECT_EQ(otherKind, kGiB);
    } else {
      EXPECT_LT(otherKind, 64 * kMiB + page);
    }
    EXPECT_EQ(StatusBytes(c.field), used);
  }
}
#endif

}  // namespace
