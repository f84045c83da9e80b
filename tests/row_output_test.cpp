#include "src/row_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "src/number_format.h"
#include "tests/test_files.h"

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

}  // namespace
