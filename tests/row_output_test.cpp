#include "src/row_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "src/number_format.h"
#include "src/platform.h"
#include "tests/test_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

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

class RowOutput : public testing::Test {
 protected:
  // Writes one row both ways after `existing` bytes already in the file,
  // and expects the same bytes on the console and appended to the file.
  void ExpectSameRow(const std::vector<ValueRun>& runs, std::size_t existing) {
    const std::string before(existing, 'x');
    std::string expected;
    for (const ValueRun& run : runs) {
      for (std::int64_t k = 0; k < run.count; ++k) expected += Token(run.value);
    }
    expected += '\n';

    for (bool repeated : {false, true}) {
      SCOPED_TRACE(repeated ? "PutRepeated" : "Put");
      const std::string path = dir_.path() + "/rows.txt";
      rodheat_test::WriteFile(path, before);
      std::FILE* console = std::tmpfile();
      ASSERT_NE(console, nullptr);
      {
        RowWriter writer(RowStart::kAppend, path.c_str(), console);
        for (const ValueRun& run : runs) {
          if (repeated) {
            writer.PutRepeated(run.value, run.count);
          } else {
            for (std::int64_t k = 0; k < run.count; ++k) writer.Put(run.value);
          }
        }
        writer.Close();
      }
      const std::string shown = rodheat_test::ReadStream(console);
      std::fclose(console);
      EXPECT_TRUE(shown == expected) << "console differs, " << shown.size()
                                     << " bytes for " << expected.size();
      const std::string stored = rodheat_test::ReadFile(path).value_or("");
      // The console here is a binary stream; the file is opened in text
      // mode, which on Windows stores each newline as CR LF.
      const std::string storedRow = rodheat_test::AsTextFile(expected);
      EXPECT_TRUE(stored == before + storedRow)
          << "file differs, " << stored.size() << " bytes for "
          << before.size() + storedRow.size();
    }
  }

  rodheat_test::TempDir dir_;
};

constexpr std::int64_t kBlockTokens5 = (1 << 18) / 5;  // "20.5 " per block

// Runs that end short of, exactly on and just past the writer's blocks,
// with tokens of 2, 5 and 14 bytes, after files whose size leaves the first
// block short; runs of one token after runs of another.
TEST_F(RowOutput, RepeatedRunsMatchValueByValue) {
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
TEST_F(RowOutput, LongRunsAmidManyValuesMatchValueByValue) {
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

TEST_F(RowOutput, RandomRunsMatchValueByValue) {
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

TEST_F(RowOutput, NewFileReplacesOldContent) {
  const std::string path = dir_.path() + "/rows.txt";
  rodheat_test::WriteFile(path, "old rows\n");
  std::FILE* console = std::tmpfile();
  {
    RowWriter writer(RowStart::kNewFile, path.c_str(), console);
    writer.PutRepeated(7, 3);
    writer.Put(-1);
    writer.Close();
  }
  EXPECT_EQ(rodheat_test::ReadStream(console), "7 7 7 -1 \n");
  EXPECT_EQ(rodheat_test::ReadFile(path),
            rodheat_test::AsTextFile("7 7 7 -1 \n"));
  std::fclose(console);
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
    EXPECT_TRUE(rodheat::TruncateFile(file, size));
    std::fclose(file);
    return path;
  }

  static std::uint64_t SizeOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::uint64_t size = 0;
    if (file == nullptr || !rodheat::FileSize(file, &size)) {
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
      RowWriter writer(RowStart::kAppend, path.c_str(), console);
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
      RowWriter writer(RowStart::kAppend, path.c_str(), console);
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
