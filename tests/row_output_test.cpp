#include "src/row_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "src/files.h"
#include "src/message.h"
#include "src/number_format.h"
#include "src/process_state.h"
#include "tests/faulty_files.h"
#include "tests/test_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using rodheat::RowOutput;
using rodheat::RowStart;
using rodheat::RowWriter;

// Text rows are checked against, built one token at a time.
std::string Token(double value) {
  char text[rodheat::kMaxNumberLength];
  return std::string(text, rodheat::FormatNumber(value, 3, text)) + " ";
}

// A row of runs: `count` copies of `value` each, written by PutRepeated on
// one writer and by Put, value by value, on the other.
struct ValueRun {
  double value;
  std::int64_t count;
};

class RowOutputTest : public testing::Test {
 protected:
  RowOutputTest()
      : path_(dir_.path() + "/rows.txt"),
        console_(std::tmpfile()),
        messages_(std::tmpfile()),
        output_(std::make_unique<RowOutput>(
            rodheat::SystemFiles(), path_.c_str(), console_, messages_)) {}
  ~RowOutputTest() override {
    output_.reset();
    if (console_ != nullptr) std::fclose(console_);
    if (messages_ != nullptr) std::fclose(messages_);
  }

  // What the console got since the last call.
  std::string NewOnConsole() {
    std::fflush(console_);
    std::fseek(console_, static_cast<long>(shown_), SEEK_SET);
    std::string fresh;
    char chunk[1 << 16];
    for (std::size_t got;
         (got = std::fread(chunk, 1, sizeof chunk, console_)) > 0;) {
      fresh.append(chunk, got);
    }
    std::fseek(console_, 0, SEEK_END);  // writes go on behind it
    shown_ += fresh.size();
    return fresh;
  }

  // Writes one row both ways after `existing` bytes already in the file,
  // and expects the same bytes on the console and appended to the file.
  // One writer serves every row, as in a run, so that what it keeps from
  // one row to the next is tested too.
  void ExpectSameRow(const std::vector<ValueRun>& runs, std::size_t existing) {
    ASSERT_NE(console_, nullptr);
    const std::string before(existing, 'x');
    std::string expected;
    for (const ValueRun& run : runs) {
      for (std::int64_t k = 0; k < run.count; ++k) expected += Token(run.value);
    }
    expected += '\n';

    for (bool repeated : {false, true}) {
      SCOPED_TRACE(repeated ? "PutRepeated" : "Put");
      rodheat_test::WriteFile(path_, before);
      {
        RowWriter writer(*output_, RowStart::kAppend);
        for (const ValueRun& run : runs) {
          if (repeated) {
            writer.PutRepeated(run.value, run.count);
          } else {
            for (std::int64_t k = 0; k < run.count; ++k) writer.Put(run.value);
          }
        }
        writer.Close();
      }
      const std::string shown = NewOnConsole();
      EXPECT_TRUE(shown == expected) << "console differs, " << shown.size()
                                     << " bytes for " << expected.size();
      const std::string stored = rodheat_test::ReadFile(path_).value_or("");
      // The console here is a binary stream; the file is opened in text
      // mode, which on Windows stores each newline as CR LF.
      const std::string storedRow = rodheat_test::AsTextFile(expected);
      EXPECT_TRUE(stored == before + storedRow)
          << "file differs, " << stored.size() << " bytes for "
          << before.size() + storedRow.size();
    }
    EXPECT_TRUE(output_->Finish(1, true).ok());
  }

  rodheat_test::TempDir dir_;
  std::string path_;
  std::FILE* console_;
  std::FILE* messages_;
  std::size_t shown_ = 0;
  std::unique_ptr<RowOutput> output_;
};

constexpr std::int64_t kBlockTokens5 = (1 << 18) / 5;  // "20.5 " per block

// Runs that end short of, exactly on and just past the writer's blocks,
// with tokens of 2, 5 and 14 bytes, after files whose size leaves the first
// block short; runs of one token after runs of another.
TEST_F(RowOutputTest, RepeatedRunsMatchValueByValue) {
  const double tiny = -std::numeric_limits<double>::min();  // -2.22507e-308
  const std::vector<std::vector<ValueRun>> rows = {
      {{20.5, 0}},
      {{20.5, 1}},
      {{20.5, kBlockTokens5 - 1}, {80, 1}},
      {{20.5, kBlockTokens5}, {80, 1}},
      {{20.5, 2 * kBlockTokens5 + 1}, {80, 1}},
      {{0.0, 400000}, {-0.0, 3}, {0.0, 200000}},
      {{1.5, 1}, {tiny, 100003}, {1.5, 1}},
      {{std::numeric_limits<double>::quiet_NaN(), 300001},
       {-std::numeric_limits<double>::infinity(), 2}},
      // Repeated text kept from one run serves the next only for the same
      // token: short runs, then longer ones, of tokens of one length.
      {{20.5, 3}, {30.5, 2}, {20.5, 200000}, {30.5, 70000}, {20.5, 7}},
      {{7, 1}, {7, 3}, {7, 140000}, {8, 140000}},
  };
  for (std::size_t existing :
       {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 18) - 3},
        std::size_t{3 * (1 << 18) + 77}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE("existing " + std::to_string(existing) + ", first run " +
                   std::to_string(row.front().count));
      ExpectSameRow(row, existing);
    }
  }
}

// Long runs with more text before or after them than the writer joins to
// a run's piece in one write, and runs of one token again after that text
// went out behind a run's last piece.
TEST_F(RowOutputTest, LongRunsAmidManyValuesMatchValueByValue) {
  auto distinct = [](int count, double from) {
    std::vector<ValueRun> runs;
    for (int k = 0; k < count; ++k) runs.push_back({from + k, 1});
    return runs;
  };
  auto join = [](std::vector<std::vector<ValueRun>> parts) {
    std::vector<ValueRun> row;
    for (const auto& part : parts)
      row.insert(row.end(), part.begin(), part.end());
    return row;
  };
  const std::vector<std::vector<ValueRun>> rows = {
      join({distinct(4000, 1000), {{20.5, 150000}}, distinct(4000, 5000)}),
      join({distinct(3000, 1000), {{20.5, 150000}}, distinct(3000, 5000)}),
      join({{{20.5, 150000}}, distinct(2, 7), {{20.5, 150000}}}),
      join({{{20.5, 70000}}, distinct(5000, 1000), {{20.5, 70000}}}),
      join({{{20.5, 52000}}, distinct(3, 9)}),
      join({{{20.5, 52000}}, distinct(3, 9)}),
  };
  for (std::size_t existing : {std::size_t{0}, std::size_t{(1 << 18) - 100}}) {
    for (const auto& row : rows) {
      SCOPED_TRACE("existing " + std::to_string(existing) + ", " +
                   std::to_string(row.size()) + " runs");
      ExpectSameRow(row, existing);
    }
  }
}

TEST_F(RowOutputTest, RandomRunsMatchValueByValue) {
  std::mt19937_64 random(7);
  const double values[] = {20.5, 80, -0.0, 1e-300, 123456.7, 6.87195e-6};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<std::int64_t> length(0, 120000);
  for (int round = 0; round < 6; ++round) {
    std::vector<ValueRun> row;
    for (int k = 0; k < 5; ++k)
      row.push_back({values[pick(random)], length(random)});
    ExpectSameRow(row, static_cast<std::size_t>(length(random)));
  }
}

TEST_F(RowOutputTest, NewFileReplacesOldContent) {
  rodheat_test::WriteFile(path_, "old rows\n");
  {
    RowWriter writer(*output_, RowStart::kNewFile);
    writer.PutRepeated(7, 3);
    writer.Put(-1);
    writer.Close();
  }
  EXPECT_EQ(NewOnConsole(), "7 7 7 -1 \n");
  EXPECT_EQ(rodheat_test::ReadFile(path_),
            rodheat_test::AsTextFile("7 7 7 -1 \n"));
}

// Three exponent digits at least until a width is set; the width set is
// that of every number in the rows, repeated or not. Each row begins with
// the value the last one ended with, so that text kept from the old width
// would show.
TEST_F(RowOutputTest, ExponentDigitsAsSet) {
  for (const int digits : {0, 2, 2, 3, 2}) {  // 0: none set
    if (digits != 0) output_->SetExponentDigits(digits);
    RowWriter writer(*output_, RowStart::kNewFile);
    writer.Put(1e-5);
    writer.PutRepeated(-1234567, 2);
    writer.PutRepeated(1e-5, 2);
    writer.Close();
    SCOPED_TRACE(digits);
    EXPECT_EQ(NewOnConsole(),
              digits == 2
                  ? "1e-05 -1.23457e+06 -1.23457e+06 1e-05 1e-05 \n"
                  : "1e-005 -1.23457e+006 -1.23457e+006 1e-005 1e-005 \n");
  }
}

// Files past 2 GiB and 4 GiB, made sparse so that they take no room: a row
// appended to one lands at its end, and a row that fails part way is cut
// back to the exact size the file had, which no 32-bit offset can hold.
class LargeFile : public testing::Test {
 protected:
  // A file of `size` bytes that are never written.
  std::string Sparse(std::uint64_t size) {
    const std::string path = dir_.path() + "/large.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    EXPECT_EQ(rodheat::SystemFiles().Truncate(fileno(file), size), 0);
    std::fclose(file);
    return path;
  }

  static std::uint64_t SizeOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::uint64_t size = 0;
    if (file == nullptr ||
        rodheat::SystemFiles().Size(fileno(file), &size) != 0) {
      ADD_FAILURE() << "cannot tell the size of " << path;
    }
    if (file != nullptr) std::fclose(file);
    return size;
  }

  // The last `count` bytes of the file.
  static std::string Tail(const std::string& path, std::size_t count) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "";
#ifdef _WIN32
    const int moved = _fseeki64(file, -static_cast<__int64>(count), SEEK_END);
#else
    const int moved = fseeko(file, -static_cast<off_t>(count), SEEK_END);
#endif
    std::string text(count, '\0');
    const std::size_t got =
        moved == 0 ? std::fread(&text[0], 1, count, file) : 0;
    std::fclose(file);
    return text.substr(0, got);
  }

  rodheat_test::TempDir dir_;
};

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// Sizes on both sides of 2^31 and past 2^32; the row of the first crosses
// 2^31.
const std::uint64_t kLargeSizes[] = {2 * kGiB - 100, 2 * kGiB + 5,
                                     4 * kGiB + 77};

TEST_F(LargeFile, RowIsAppendedAtTheEnd) {
  const std::string row = "20.5 20.5 20.5 80 \n";
  const std::string stored = rodheat_test::AsTextFile(row);
  for (const std::uint64_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    const std::string path = Sparse(size);
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    {
      auto output = std::make_unique<RowOutput>(rodheat::SystemFiles(),
                                                path.c_str(), console);
      RowWriter writer(*output, RowStart::kAppend);
      writer.PutRepeated(20.5, 3);
      writer.Put(80);
      writer.Close();
    }
    EXPECT_EQ(rodheat_test::ReadStream(console), row);
    std::fclose(console);
    EXPECT_EQ(SizeOf(path), size + stored.size());
    EXPECT_EQ(Tail(path, stored.size()), stored);
  }
}

#ifndef _WIN32
// A file-size limit a little past where the row starts: the write that
// crosses it fails after part of the row has landed, and the file is cut
// back to where the row started. The writer runs in a child, which the
// limit binds alone.
TEST_F(LargeFile, FailedRowIsCutBackToWhereItStarted) {
  for (const std::uint64_t size : kLargeSizes) {
    SCOPED_TRACE(size);
    const std::string path = Sparse(size);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {static_cast<rlim_t>(size + 50),
                                   static_cast<rlim_t>(size + 50)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      std::FILE* console = std::tmpfile();
      if (console == nullptr) _exit(3);
      // Too large for the child's stack.
      auto output = std::make_unique<RowOutput>(rodheat::SystemFiles(),
                                                path.c_str(), console);
      RowWriter writer(*output, RowStart::kAppend);
      writer.PutRepeated(20.5, 100000);
      writer.Close();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(SizeOf(path), size);
  }
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Faults put in the result file's way by FaultyFiles, on every platform:
// a run of four rows of about 1.5 blocks each, as the program writes them.
// Standard output always gets every row; the file keeps whole rows of this
// run only, or, where that cannot be made sure, the report says that it may
// hold part of the next.

namespace {

using rodheat_test::FaultyFiles;
using rodheat_test::FileCall;
using rodheat_test::LimitFailure;

constexpr int kFaultRows = 4;
constexpr std::int64_t kRunTokens = 80000;  // "20.5 " each

std::string FaultRow() {
  std::string row;
  for (std::int64_t k = 0; k < kRunTokens; ++k) row += "20.5 ";
  return row + "80 \n";
}

struct FaultCase {
  const char* name;
  std::function<void(FaultyFiles&)> arm;
  int error;      // the result file's error in the report, or 0
  int wholeRows;  // the rows the report says the file holds
  bool partial;
  // What the file holds after those rows: none of the next row, or its
  // first bytes, left where its start was not known or the cut failed.
  std::uint64_t partOfNext;
};
constexpr std::uint64_t kAllOfIt = UINT64_MAX;

}  // namespace

TEST(RowOutputFaults, ResultFileKeepsWholeRowsOrSaysItMayNot) {
  const std::string row = FaultRow();
  const std::uint64_t rowCounted = row.size();  // what writes count
  const FaultCase cases[] = {
      {"Complete", [](FaultyFiles&) {}, 0, 4, false, 0},
      {"DiskFullInsideTheThirdRow",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(2 * rowCounted + 300000, ENOSPC,
                         LimitFailure::kCountedThenFailed);
       },
       ENOSPC, 2, false, 0},
      {"DiskFullRightAfterTheFirstRow",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(rowCounted, ENOSPC, LimitFailure::kCountedThenFailed);
       },
       ENOSPC, 1, false, 0},
      {"FileTooLargeCountingNoneOfWhatLanded",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(rowCounted + 5, EFBIG, LimitFailure::kFailedUncounted);
       },
       EFBIG, 1, false, 0},
      // Row 0 takes two writes; the fourth is the second of row 1, after
      // its first landed.
      {"IoErrorOnTheFourthWrite",
       [](FaultyFiles& files) { files.FailCall(FileCall::kWrite, 4, EIO); },
       EIO, 1, false, 0},
      // The second row's size cannot be read (the first size is row 0's,
      // which tells whether the file needs emptying): its start is not
      // known, so what landed of it is not cut.
      {"SizeUnreadableThenDiskFull",
       [rowCounted](FaultyFiles& files) {
         files.FailCall(FileCall::kSize, 2, EIO);
         files.FailAfter(rowCounted + 1000, ENOSPC,
                         LimitFailure::kCountedThenFailed);
       },
       ENOSPC, 1, true, 1000},
      // The first cut is row 0's, which empties the file.
      {"CutFails",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(rowCounted + 1000, ENOSPC,
                         LimitFailure::kCountedThenFailed);
         files.FailCall(FileCall::kTruncate, 2, EIO);
       },
       ENOSPC, 1, true, 1000},
      // Whether any of the row landed cannot be told: it is cut all the
      // same, back to where it started.
      {"SizeUnreadableAfterTheFailure",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(rowCounted + 1000, ENOSPC,
                         LimitFailure::kCountedThenFailed);
         files.FailCall(FileCall::kSize, 3, EIO);
       },
       ENOSPC, 1, false, 0},
      // The file is closed once, when the run is over: whether all of the
      // last row is in it cannot be told.
      {"CloseFailsAtTheEnd",
       [](FaultyFiles& files) { files.FailCall(FileCall::kClose, 1, EIO); },
       EIO, 3, true, kAllOfIt},
      // Short writes are no failure: the rest goes in the next write.
      {"ShortWrites", [](FaultyFiles& files) { files.ShortWrites(4093); }, 0, 4,
       false, 0},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    rodheat_test::TempDir dir;
    const std::string path = dir.path() + "/result.txt";
    rodheat_test::WriteFile(path, "rows of an earlier run\n");
    std::FILE* console = std::tmpfile();
    std::FILE* messages = std::tmpfile();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(messages, nullptr);
    FaultyFiles files;
    c.arm(files);
    auto output =
        std::make_unique<RowOutput>(files, path.c_str(), console, messages);
    for (int k = 0; k < kFaultRows; ++k) {
      RowWriter outfile(*output,
                        k == 0 ? RowStart::kNewFile : RowStart::kAppend);
      outfile.PutRepeated(20.5, kRunTokens);
      outfile.Put(80);
      outfile.Close();
    }
    const rodheat::OutputReport report = output->Finish(kFaultRows, true);
    EXPECT_EQ(report.resultError, c.error);
    EXPECT_EQ(report.consoleError, 0);
    EXPECT_EQ(report.resultRows, c.wholeRows);
    EXPECT_EQ(report.resultPartial, c.partial);

    std::string all;
    for (int k = 0; k < kFaultRows; ++k) all += row;
    EXPECT_TRUE(rodheat_test::ReadStream(console) == all);
    std::string kept;
    for (int k = 0; k < c.wholeRows; ++k) kept += row;
    kept = rodheat_test::AsTextFile(kept) +
           rodheat_test::AsTextFile(row).substr(
               0, static_cast<std::size_t>(c.partOfNext));
    const std::string stored = rodheat_test::ReadFile(path).value_or("");
    EXPECT_TRUE(stored == kept)
        << stored.size() << " bytes for " << kept.size();
    // The file is opened once and held for the run, or let go once a row
    // failed.
    EXPECT_EQ(files.calls(FileCall::kOpen), 1);
    EXPECT_EQ(files.calls(FileCall::kClose), 1);
    EXPECT_EQ(rodheat_test::ReadStream(messages), "");
    std::fclose(console);
    std::fclose(messages);
  }
}

// Every write to the result file but a row's last ends on a multiple of
// the block size in the file, whatever size the file had when the row
// began: rows of some three blocks after files that leave the first block
// short, and a run's rows one after another, as the program appends them.
TEST(RowOutputFaults, WritesEndOnBlockBoundariesOfTheFile) {
  constexpr std::uint64_t kBlock = RowOutput::kBlock;
  for (const std::size_t existing :
       {std::size_t{0}, std::size_t{1}, std::size_t{kBlock - 3},
        std::size_t{3 * kBlock + 77}}) {
    SCOPED_TRACE("existing " + std::to_string(existing));
    rodheat_test::TempDir dir;
    const std::string path = dir.path() + "/result.txt";
    rodheat_test::WriteFile(path, std::string(existing, 'x'));
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    FaultyFiles files;
    auto output = std::make_unique<RowOutput>(files, path.c_str(), console);
    std::size_t seen = 0;  // writes checked so far
    for (int row = 0; row < 3; ++row) {
      // Where the row starts: the file's size, which a file in text mode
      // makes larger than the bytes counted by each newline's CR.
      std::uint64_t offset = rodheat_test::ReadFile(path).value_or("").size();
      RowWriter outfile(*output, RowStart::kAppend);
      outfile.Put(-1);
      outfile.PutRepeated(20.5, 3 * kBlockTokens5 + row);
      outfile.Put(80);
      outfile.Close();
      const std::vector<std::size_t>& writes = files.fileWrites();
      ASSERT_GT(writes.size(), seen + 2) << "row " << row;
      for (; seen < writes.size(); ++seen) {
        offset += writes[seen];
        if (seen + 1 < writes.size()) {
          EXPECT_EQ(offset % kBlock, 0u)
              << "row " << row << ", write " << seen << " ends at " << offset;
        }
      }
    }
    EXPECT_TRUE(output->Finish(3, true).ok());
    std::fclose(console);
  }
}

// Faults put in standard output's way, through the same file operations:
// the result file still gets every row; standard output holds what landed
// before its first failure, and a reader gone is told apart.
TEST(RowOutputFaults, StandardOutputFailuresLeaveTheFileWhole) {
  const std::string row = FaultRow();
  const std::uint64_t rowCounted = row.size();
  struct ConsoleCase {
    const char* name;
    std::function<void(FaultyFiles&)> arm;
    int error;             // standard output's error in the report, or 0
    bool readerGone;       // with broken pipes ending the run
    std::uint64_t landed;  // bytes standard output holds
  };
  const std::uint64_t all = kFaultRows * rowCounted;
  const ConsoleCase cases[] = {
      {"Closed",
       [](FaultyFiles& files) { files.FailCall(FileCall::kWrite, 1, EBADF); },
       EBADF, false, 0},
      {"FullInsideTheThirdRow",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(2 * rowCounted + 1000, ENOSPC,
                         LimitFailure::kCountedThenFailed);
       },
       ENOSPC, false, 2 * rowCounted + 1000},
      {"FailsCountingNoneOfWhatLanded",
       [rowCounted](FaultyFiles& files) {
         files.FailAfter(rowCounted, EIO, LimitFailure::kFailedUncounted);
       },
       EIO, false, rowCounted},
      {"ShortWrites", [](FaultyFiles& files) { files.ShortWrites(4093); }, 0,
       false, all},
      // Row 0 takes two writes; the third is the first of row 1.
      {"ReaderGone",
       [](FaultyFiles& files) { files.FailCall(FileCall::kWrite, 3, EPIPE); },
       EPIPE, true, rowCounted},
  };
  for (const ConsoleCase& c : cases) {
    for (const bool pipeEndsRun : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (pipeEndsRun ? "" : ", pipe ignored"));
      rodheat_test::TempDir dir;
      const std::string path = dir.path() + "/result.txt";
      std::FILE* console = std::tmpfile();
      std::FILE* messages = std::tmpfile();
      ASSERT_NE(console, nullptr);
      ASSERT_NE(messages, nullptr);
      FaultyFiles files(rodheat_test::FileTarget::kHanded);
      c.arm(files);
      auto output =
          std::make_unique<RowOutput>(files, path.c_str(), console, messages);
      for (int k = 0; k < kFaultRows; ++k) {
        RowWriter outfile(*output,
                          k == 0 ? RowStart::kNewFile : RowStart::kAppend);
        outfile.PutRepeated(20.5, kRunTokens);
        outfile.Put(80);
        outfile.Close();
      }
      const rodheat::OutputReport report =
          output->Finish(kFaultRows, pipeEndsRun);
      EXPECT_EQ(report.consoleError, c.error);
      EXPECT_EQ(report.readerGone, c.readerGone && pipeEndsRun);
      EXPECT_EQ(report.resultError, 0);
      EXPECT_EQ(report.resultRows, kFaultRows);
      std::string rows;
      for (int k = 0; k < kFaultRows; ++k) rows += row;
      EXPECT_TRUE(rodheat_test::ReadFile(path) ==
                  rodheat_test::AsTextFile(rows));
      const std::string shown = rodheat_test::ReadStream(console);
      EXPECT_TRUE(shown == rows.substr(0, static_cast<std::size_t>(c.landed)))
          << shown.size() << " bytes for " << c.landed;
      std::fclose(console);
      std::fclose(messages);
    }
  }
}

// Standard output the result file, and standard error too or not: the
// rows go to the file once, and when standard error is the file, no message
// is to be written there, as it would land over the rows.
TEST(RowOutputFaults, StandardErrorThatIsTheResultFileGetsNoMessage) {
  rodheat_test::TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  for (const bool errorToo : {false, true}) {
    SCOPED_TRACE(errorToo ? "standard error too" : "standard output only");
    rodheat_test::WriteFile(path, "prompts\n");
    std::FILE* console = std::fopen(path.c_str(), "a");
    std::FILE* messages =
        errorToo ? std::fopen(path.c_str(), "a") : std::tmpfile();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(messages, nullptr);
    FaultyFiles files;
    files.FailCall(FileCall::kWrite, 3, EACCES);
    auto output =
        std::make_unique<RowOutput>(files, path.c_str(), console, messages);
    for (int k = 0; k < 3; ++k) {
      RowWriter outfile(*output,
                        k == 0 ? RowStart::kNewFile : RowStart::kAppend);
      outfile.PutRepeated(0.5, 3);
      outfile.Close();
    }
    const rodheat::OutputReport report = output->Finish(3, true);
    EXPECT_TRUE(output->consoleIsResult());
    EXPECT_TRUE(report.consoleIsResult);
    // The fact the message path keeps off the file by, while the rows are
    // this output's.
    EXPECT_EQ(rodheat::Process().errorIsResult, errorToo);
    EXPECT_EQ(report.resultError, EACCES);
    testing::internal::CaptureStderr();
    rodheat::Tell("cannot write");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              errorToo ? "" : "rodheat: cannot write\n");
    output.reset();
    EXPECT_FALSE(rodheat::Process().errorIsResult);
    std::fclose(console);
    std::fclose(messages);
    EXPECT_EQ(rodheat_test::ReadFile(path),
              rodheat_test::AsTextFile("0.5 0.5 0.5 \n0.5 0.5 0.5 \n"));
  }
}
