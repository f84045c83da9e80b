// Every message end to end, from the table of message_texts.cpp: the exact
// text on standard error and the status; a refusal writes only the first
// prompt and leaves an existing result file as it was, and any other run
// still writes every row where its outputs allow.
#include "tests/message_texts.h"

#include <gtest/gtest.h>

#include <iostream>

#include "tests/reference.h"
#include "tests/run_program.h"

namespace {

using rodheat_test::MessageCase;
using rodheat_test::RunOptions;

const std::string kFirstPrompt = "Hello! Enter the number of sections\n";
const std::string kPrompts =
    kFirstPrompt + "Enter the first and the last temperatures\n";
const std::string kOldResult = "rows of an earlier run\n";

TEST(MessageTexts, EachMessageEndToEnd) {
  for (const MessageCase& c : rodheat_test::MessageCases()) {
    SCOPED_TRACE(c.name);
#ifdef RODHEAT_SANITIZED
    if (c.limited) continue;
#endif
    if (c.unavailable != nullptr) {
      if (const char* why = c.unavailable()) {
        std::cout << "skipped \"" << c.name << "\": " << why << "\n";
        continue;
      }
    }
    RunOptions options;
    options.input = c.input;
    options.prepare = [](const std::string& dir) {
      rodheat_test::WriteFile(dir + "/result.txt", kOldResult);
    };
    if (c.set != nullptr) c.set(options);
    const rodheat_test::RunResult run = rodheat_test::RunRodheat(options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(rodheat_test::MatchesMessage(run.err, c.err))
        << "    got: " << run.err << "\n   want: " << c.err;
    if (c.status == 1) {
      EXPECT_EQ(run.out, kFirstPrompt);
      EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
      continue;
    }
    // The table sets the exponent width only to 2.
    const int digits = options.env.empty() ? 3 : 2;
    const std::string rows =
        rodheat_test::ReferenceRows(c.sections, c.first, c.last, digits);
    if (options.stdoutPath.empty() && !options.closedPipe &&
        options.closed.empty() &&
        options.stdoutToResult == RunOptions::ToResult::kNo) {
      EXPECT_EQ(run.out, kPrompts + rows);
    }
    if (run.result) {
      std::string kept;
      if (c.oldKept) {
        kept = kOldResult;
      } else {
        std::size_t at = 0;
        for (int k = 0; k < c.keptRows; ++k) at = rows.find('\n', at) + 1;
        kept = rows.substr(0, at);
      }
      EXPECT_EQ(*run.result, kept);
    }
  }
}

// The pattern of a text whose figures change from run to run.
TEST(MessageTexts, PatternsStandForFiguresOnly) {
  using rodheat_test::MatchesMessage;
  EXPECT_TRUE(MatchesMessage("from 1 to 123\n", "from 1 to #\n"));
  EXPECT_TRUE(MatchesMessage("the 1.5 GiB left, at most 9\n",
                             "the # left, at most #\n"));
  EXPECT_FALSE(MatchesMessage("from 1 to \n", "from 1 to #\n"));
  EXPECT_FALSE(MatchesMessage("from 1 to 12\nmore\n", "from 1 to #\n"));
  EXPECT_FALSE(MatchesMessage("from 2 to 12\n", "from 1 to #\n"));
  EXPECT_FALSE(MatchesMessage("from 1 to 12", "from 1 to #\n"));
}

}  // namespace
