#include "src/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/test_files.h"

namespace {

// A run whose rows take `perRow` seconds each, on a clock the test turns,
// on a terminal `columns` wide (0: a width not known).
std::string RunWithRowsTaking(double perRow, bool enabled, int columns = 0) {
  std::FILE* out = std::tmpfile();
  double now = 100;
  {
    rodheat::Progress progress(
        enabled, out, [&now] { return now; }, [columns] { return columns; });
    now += perRow;  // the first row
    for (int step = 1; step <= 10; ++step) {
      progress.Step(step, 10);
      now += perRow;
    }
    progress.Finish();
  }
  std::string text = rodheat_test::ReadStream(out);
  std::fclose(out);
  return text;
}

TEST(Progress, ShownOnlyForRunsOfAboutASecondOrMore) {
  EXPECT_EQ(RunWithRowsTaking(0.05, true), "");  // 0.55 s in all
  const std::string blank(std::string("rodheat: step 10 of 10").size(), ' ');
  std::string expected;
  for (int step = 1; step <= 10; ++step) {
    expected += "\rrodheat: step " + std::to_string(step) + " of 10";
  }
  expected += "\r" + blank + "\r";
  EXPECT_EQ(RunWithRowsTaking(0.2, true), expected);
}

// The line is worth showing from a projected second on, no later: rows of
// 0.1 s show it from the first step (1.1 s in all), rows of 0.09 s never
// (0.99 s).
TEST(Progress, ShownFromAProjectedSecond) {
  EXPECT_EQ(RunWithRowsTaking(0.09, true), "");
  EXPECT_EQ(RunWithRowsTaking(0.1, true).rfind("\rrodheat: step 1 of 10\r", 0),
            0u);
}

TEST(Progress, NothingWhenNotWanted) {
  EXPECT_EQ(RunWithRowsTaking(5, false), "");
}

// A run that slows down starts showing the line midway, and keeps it.
TEST(Progress, AppearsOnceTheProjectionPassesASecond) {
  std::FILE* out = std::tmpfile();
  double now = 0;
  rodheat::Progress progress(true, out, [&now] { return now; });
  now = 0.01;
  progress.Step(1, 10);  // 0.11 s projected
  now = 0.5;
  progress.Step(2, 10);  // 2.75 s projected
  now = 0.51;
  progress.Step(3, 10);  // fast again, but the line stays
  progress.Finish();
  EXPECT_EQ(rodheat_test::ReadStream(out),
            "\rrodheat: step 2 of 10\rrodheat: step 3 of 10\r" +
                std::string(21, ' ') + "\r");
  std::fclose(out);
}

// The line is shown only while it fits on one line of the terminal with
// the last column free ("rodheat: step 9 of 10" takes 21 columns, "step
// 10 of 10" 22), and erased as soon as it does not.
TEST(Progress, ShownOnlyWhereItFits) {
  std::string upToNine;
  for (int step = 1; step <= 9; ++step) {
    upToNine += "\rrodheat: step " + std::to_string(step) + " of 10";
  }
  const std::string all = upToNine + "\rrodheat: step 10 of 10";
  const struct {
    int columns;
    std::string shown;
  } cases[] = {
      {16, ""},
      {21, ""},
      {22, upToNine + "\r" + std::string(21, ' ') + "\r"},
      {23, all + "\r" + std::string(22, ' ') + "\r"},
      {0, all + "\r" + std::string(22, ' ') + "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    EXPECT_EQ(RunWithRowsTaking(0.2, true, c.columns), c.shown);
  }
}

}  // namespace
