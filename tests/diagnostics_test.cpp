// The texts of the refusals that no run can be made to give here: they
// depend on an allocation failing within the budget, a control group, or
// the figures of a limit. The texts a run gives are pinned, each once, by
// the end-to-end table in message_texts_test.cpp.
#include "src/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/memory_budget.h"
#include "src/number_input.h"
#include "tests/streambuf_source.h"

namespace {

using rodheat::MemoryKind;
using rodheat::SectionsDecision;
using rodheat::SectionsVerdict;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A refusal of the number read from `typed`, judged against `bytes` of
// the figure `kind`, naming `most` as the largest accepted.
SectionsDecision Refusal(const std::string& typed, SectionsVerdict verdict,
                         std::uint64_t bytes, MemoryKind kind,
                         std::int64_t most, bool unread = false) {
  std::stringbuf source(typed);
  rodheat_test::StreambufSource adapted(source);
  rodheat::NumberReader reader(adapted);
  SectionsDecision decision;
  reader.ReadInt(decision.sections);
  decision.read = reader.last();
  decision.verdict = verdict;
  decision.budget = {bytes, kind, unread};
  decision.most = most;
  decision.room = bytes;
  return decision;
}

TEST(Diagnostics, QuotedEscapesAndCuts) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string quoted;
  };
  const Case cases[] = {
      {"abc", 24, "\"abc\""},
      {"abc", 3, "\"abc\""},
      {"abcdef", 3, "\"abc...\""},
      {std::string(30, '9'), rodheat::kShownText,
       "\"" + std::string(24, '9') + "...\""},
      {"a\"b\\c", 24, "\"a\\\"b\\\\c\""},
      {std::string("\x00\x7f\xff\n\x1b[2J", 8), 24,
       "\"\\x00\\x7F\\xFF\\x0A\\x1B[2J\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(rodheat::Quoted(c.text, c.most), c.quoted);
  }
}

TEST(Diagnostics, RefusalsOfWhatMemoryCannotHold) {
  struct Case {
    SectionsDecision decision;
    std::string text;
  };
  const auto over = SectionsVerdict::kOverBudget;
  const auto unallocated = SectionsVerdict::kNotAllocated;
  const std::string atMost =
      "; the number of sections must be at most 67108864";
  const std::string unread =
      ", or fewer if the memory limit of this process's control group, which "
      "could not be read, is tighter";
  const std::string noneFits =
      "; there is not enough memory for even one section";
  const Case cases[] = {
      // Each figure in the words of what it measured.
      {Refusal("100000000", over, kGiB, MemoryKind::kAddressSpace, 67108864),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB left under the address-space limit" +
           atMost},
      {Refusal("100000000", over, kGiB, MemoryKind::kDataSize, 67108864),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB left under the data-size limit" +
           atMost},
      {Refusal("+100000000", over, kGiB, MemoryKind::kControlGroup, 67108864),
       "100000000 sections (read from \"+100000000\") need 1.5 GiB for the "
       "two temperature profiles, more than the 1.0 GiB left under the "
       "control group's memory limit" +
           atMost},
      {Refusal("100000000", over, kGiB, MemoryKind::kVirtualMemory, 67108864),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB of free virtual memory" +
           atMost},
      {Refusal("100000000", over, kGiB, MemoryKind::kAddressRange, 67108864),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB of address space left to a 32-bit process" +
           atMost},
      // One section over: the two sizes never read the same.
      {Refusal("67108865", over, kGiB, MemoryKind::kFreeMemory, 67108864),
       "67108865 sections need 1073741840 bytes for the two temperature "
       "profiles, more than the 1073741824 bytes of free memory" +
           atMost},
      {Refusal("5", over, 0, MemoryKind::kAddressSpace, 0),
       "5 sections need 80 bytes for the two temperature profiles, more than "
       "the 0 bytes left under the address-space limit" +
           noneFits},
      {Refusal("0", SectionsVerdict::kBelowOne, 0, MemoryKind::kDataSize, 0),
       "the number of sections is 0" + noneFits},
      // One section, and one row below.
      {Refusal("1", over, 0, MemoryKind::kFreeMemory, 0),
       "1 section needs 16 bytes for the two temperature profiles, more "
       "than the 0 bytes of free memory" +
           noneFits},
      {Refusal("1", unallocated, kGiB, MemoryKind::kFreeMemory, 0),
       "the 16 bytes that the two temperature profiles of 1 section need "
       "could not be allocated" +
           noneFits},
      // The pieces of a 32-bit address space bound the number below what
      // it leaves: the room named is what that number takes.
      {[] {
         SectionsDecision d = Refusal("2000000000", over, 4 * kGiB - 9 * kMiB,
                                      MemoryKind::kAddressRange, 176716283);
         d.room = 16 * std::uint64_t{176716283};
         return d;
       }(),
       "2000000000 sections need 29.8 GiB for the two temperature profiles, "
       "more than the 2.6 GiB of address space left to a 32-bit process; the "
       "number of sections must be at most 176716283"},
      // Within the budget, and yet not to be had.
      {Refusal("1000", unallocated, kGiB, MemoryKind::kFreeMemory, 700),
       "the 15.6 KiB that the two temperature profiles of 1000 sections need "
       "could not be allocated; the number of sections must be at most 700"},
      {Refusal("1000.5", unallocated, kGiB, MemoryKind::kFreeMemory, 700),
       "the 15.6 KiB that the two temperature profiles of 1000 sections (read "
       "from \"1000.\") need could not be allocated; the number of sections "
       "must be at most 700"},
      // A control group that could not be read may allow fewer, whatever
      // the refusal.
      {Refusal("", SectionsVerdict::kUnread, kGiB, MemoryKind::kFreeMemory,
               67108864, true),
       "the number of sections could not be read: the input ended; it must "
       "be a whole number from 1 to 67108864" +
           unread},
      {Refusal("100000000", over, kGiB, MemoryKind::kDataSize, 67108864, true),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB left under the data-size limit" +
           atMost + unread},
      {Refusal("1000", unallocated, kGiB, MemoryKind::kFreeMemory, 700, true),
       "the 15.6 KiB that the two temperature profiles of 1000 sections need "
       "could not be allocated; the number of sections must be at most 700" +
           unread},
      {Refusal("5", over, 0, MemoryKind::kAddressSpace, 0, true),
       "5 sections need 80 bytes for the two temperature profiles, more than "
       "the 0 bytes left under the address-space limit" +
           noneFits},
      // Nor may free memory that could not be read (no /proc), alone or
      // with the control group's limit, as in an empty root.
      {[] {
         SectionsDecision d = Refusal("abc", SectionsVerdict::kUnread, kGiB,
                                      MemoryKind::kAddressSpace, 67108864);
         d.budget.freeMemoryUnread = true;
         return d;
       }(),
       "the number of sections could not be read at \"a\"; it must be a "
       "whole number from 1 to 67108864, or fewer if the free memory, which "
       "could not be read, is less"},
      {[] {
         SectionsDecision d =
             Refusal("100000000", over, kGiB, MemoryKind::kAddressSpace,
                     67108864, true);
         d.budget.freeMemoryUnread = true;
         return d;
       }(),
       "100000000 sections need 1.5 GiB for the two temperature profiles, "
       "more than the 1.0 GiB left under the address-space limit" +
           atMost +
           ", or fewer if the free memory or the memory limit of this "
           "process's control group, which could not be read, is less"},
      {[] {
         SectionsDecision d =
             Refusal("5", over, 0, MemoryKind::kAddressSpace, 0, true);
         d.budget.freeMemoryUnread = true;
         return d;
       }(),
       "5 sections need 80 bytes for the two temperature profiles, more than "
       "the 0 bytes left under the address-space limit" +
           noneFits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rodheat::SectionsRefusal(c.decision), c.text);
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
      // Apart in the third decimal only: three decimals before exact counts.
      {kGiB + 2 * kMiB, kGiB, "1.002 GiB", "1.000 GiB"},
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

// The help text of each system fits a terminal of 80 columns, names the
// program and the manual as that system's users know them, and tells
// Windows users of nothing only POSIX has.
TEST(HelpText, EachSystemsOwn) {
  using rodheat::UserSystem;
  const struct {
    UserSystem system;
    const char* program;
    const char* manual;
    const char* other;  // what this system's users have not got
  } cases[] = {
      {UserSystem::kPosix, "Usage: rodheat [", "rodheat(1)", "rodheat.exe"},
      {UserSystem::kWindows, "Usage: rodheat.exe [", "rodheat.html", "SIG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string text = rodheat::HelpText(c.system);
    EXPECT_EQ(text.rfind(c.program, 0), 0u);
    EXPECT_NE(text.find(c.manual), std::string::npos);
    EXPECT_EQ(text.find(c.other), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 79u) << line;
    }
  }
}

}  // namespace

namespace {

// What became of the outputs, in words: each failure, what the other output
// still got, and a count of one as a word.
TEST(Diagnostics, OutputMessages) {
  const auto report = [](int consoleError, bool readerGone, int resultError,
                         int resultRows, bool partial, bool consoleIsResult) {
    rodheat::OutputReport r;
    r.rows = 11;
    r.consoleError = consoleError;
    r.readerGone = readerGone;
    r.resultError = resultError;
    r.resultRows = resultRows;
    r.resultPartial = partial;
    r.consoleIsResult = consoleIsResult;
    return r;
  };
  const std::string noSpace =
      std::string("cannot write \"result.txt\": ") + std::strerror(ENOSPC);
  const std::string console =
      std::string("cannot write to standard output: ") + std::strerror(EBADF);
  struct Case {
    rodheat::OutputReport report;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {report(0, false, 0, 11, false, false), {}},
      {report(EBADF, false, 0, 11, false, false),
       {console + "; it got no row whole (every row is in \"result.txt\")"}},
      {report(EPIPE, true, 0, 11, false, false), {}},
      {report(0, false, ENOSPC, 0, false, false),
       {noSpace + "; it holds none of this run's rows (every row went to "
                  "standard output)"}},
      {report(0, false, ENOSPC, 0, true, true),
       {noSpace + "; it holds none of this run's rows but may hold part of "
                  "the first"}},
      {report(0, false, ENOSPC, 1, false, false),
       {noSpace + "; it holds only the first of the 11 rows (every row went "
                  "to standard output)"}},
      {report(0, false, ENOSPC, 4, true, false),
       {noSpace + "; it holds only the first 4 of the 11 rows and may hold "
                  "part of the next (every row went to standard output)"}},
      {report(EBADF, false, ENOSPC, 4, false, false),
       {console + "; it got no row whole",
        noSpace + "; it holds only the first 4 of the 11 rows"}},
  };
  // Where standard output stopped: after one row, after some, and (from a
  // last flush that failed) after all of them, where it says nothing.
  for (const auto& [rows, got] : std::vector<std::pair<int, std::string>>{
           {1, "; it got only the first of the 11 rows whole"},
           {7, "; it got only the first 7 of the 11 rows whole"},
           {11, ""}}) {
    rodheat::OutputReport stopped = report(EBADF, false, 0, 11, false, false);
    stopped.consoleRows = rows;
    EXPECT_EQ(rodheat::OutputMessages(stopped),
              std::vector<std::string>{console + got +
                                       " (every row is in \"result.txt\")"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages.empty() ? "" : c.messages.back());
    EXPECT_EQ(rodheat::OutputMessages(c.report), c.messages);
  }
  EXPECT_EQ(rodheat::ConsoleIsResultWarning(),
            "standard output is \"result.txt\" itself, so each row is "
            "written to it once");
}

// A temperature that standard input failed to give: no run here can make a
// device fail once the number of sections has been read.
TEST(Diagnostics, TemperaturesStandardInputCouldNotGive) {
  rodheat::NumberRead failed;
  failed.failed = true;
  failed.readError = EIO;
  const std::string why = "could not be read: standard input cannot be read (" +
                          std::string(std::strerror(EIO)) + "), so it is 0";
  rodheat::TemperaturesRead first;
  first.first = failed;
  EXPECT_EQ(rodheat::TemperaturesWarning(first, 3),
            "the first temperature " + why +
                ", and the last temperature is not read and is 0");
  rodheat::TemperaturesRead last;
  last.first.value = 1;
  last.first.text = "1";
  last.lastRead = true;
  last.last = failed;
  EXPECT_EQ(rodheat::TemperaturesWarning(last, 3),
            "the last temperature " + why);
}

// A folder in the way is told in Windows's words there; every other reason
// is the system's own text.
TEST(ErrorReason, AFolderInTheWayOnWindows) {
  using rodheat::ErrorReason;
  using rodheat::UserSystem;
  EXPECT_EQ(ErrorReason(EISDIR, UserSystem::kWindows),
            "a folder of that name is in the way");
  EXPECT_EQ(ErrorReason(EISDIR, UserSystem::kPosix), std::strerror(EISDIR));
  EXPECT_EQ(ErrorReason(ENOSPC, UserSystem::kWindows), std::strerror(ENOSPC));
}

}  // namespace
