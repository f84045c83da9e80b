// Faults swept, not picked, in the manner of SQLite's fault-injection loop:
// a run's rows go out through FaultyFiles, and for each kind of file call
// and each k from 1 to that kind's count in a clean run, the k-th call
// fails, once alone and once with every later call of its kind failing
// too. Whatever failed, the run must end in a state that tells the truth:
// - a failure in the report (main's status 2), with a message that says
//   what the result file holds;
// - "result.txt" holds whole rows of this run only, the first ones and the
//   right ones, but where the report says it may hold part of the next;
// - standard output holds the run's rows, or their first bytes and a
//   message that says how many rows it got whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/diagnostics.h"
#include "src/extended.h"
#include "src/row_output.h"
#include "src/time_step.h"
#include "src/uniform_run.h"
#include "tests/faulty_files.h"
#include "tests/reference.h"
#include "tests/test_files.h"

namespace {

using rodheat_test::FaultSpan;
using rodheat_test::FaultyFiles;
using rodheat_test::FileCall;
using rodheat_test::FileTarget;

// A run of rows of some 100 KiB: one long run of the first temperature and
// a few values next to the last end. Every third row or so crosses a block
// boundary of the file and takes two writes.
constexpr int kSections = 20000;
constexpr double kFirst = 20.5;
constexpr double kLast = 80;
constexpr int kRows = 11;
constexpr char kEarlierRows[] = "rows of an earlier run\n";

// What a run left behind.
struct Outcome {
  rodheat::OutputReport report;
  std::vector<std::string> messages;
  std::string console;
  std::string result;
};

// The program's run, row 0 and ten steps, written through `files`.
Outcome Run(FaultyFiles& files) {
  Outcome outcome;
  rodheat_test::TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  rodheat_test::WriteFile(path, kEarlierRows);
  // Files of the run's own directory for both streams: Windows C runtimes
  // name std::tmpfile()'s files from a count of their own, which runs
  // side by side in other test processes too.
  std::FILE* console = std::fopen((dir.path() + "/shown.txt").c_str(), "w+b");
  std::FILE* messages = std::fopen((dir.path() + "/said.txt").c_str(), "w+b");
  if (console == nullptr || messages == nullptr) {
    ADD_FAILURE() << "cannot open the streams' files";
    if (console != nullptr) std::fclose(console);
    if (messages != nullptr) std::fclose(messages);
    return outcome;
  }
  {
    auto output = std::make_unique<rodheat::RowOutput>(files, path.c_str(),
                                                       console, messages);
    std::vector<double> now(kSections), next(kSections);
    now[kSections - 1] = next[kSections - 1] = kLast;
    rodheat::UniformRun run{0, kSections - 1, kFirst};
    {
      rodheat::RowWriter row(*output, rodheat::RowStart::kNewFile);
      row.PutRepeated(kFirst, kSections - 1);
      row.Put(kLast);
    }
    const double a = rodheat::Coefficient(kSections);
    for (int step = 1; step < kRows; ++step) {
      rodheat::RowWriter row(*output, rodheat::RowStart::kAppend);
      run = rodheat::Step(now.data(), run, next.data(), kSections, kFirst,
                          kLast, a, row);
      row.Close();
      now.swap(next);
    }
    outcome.report = output->Finish(kRows, true);
  }
  outcome.messages = rodheat::OutputMessages(outcome.report);
  outcome.console = rodheat_test::ReadStream(console);
  EXPECT_EQ(rodheat_test::ReadStream(messages), "");
  std::fclose(console);
  std::fclose(messages);
  outcome.result = rodheat_test::ReadFile(path).value_or("(none)");
  return outcome;
}

// The model's rows, one by one.
const std::vector<std::string>& ModelRows() {
  static const std::vector<std::string> rows = [] {
    const std::string text =
        rodheat_test::ReferenceRows(kSections, kFirst, kLast);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at) + 1;
      lines.push_back(text.substr(at, end - at));
      at = end;
    }
    return lines;
  }();
  return rows;
}

std::string FirstRows(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) text += ModelRows()[k];
  return text;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The message that starts so, or "".
std::string MessageStarting(const Outcome& outcome, const std::string& start) {
  for (const std::string& message : outcome.messages) {
    if (StartsWith(message, start)) return message;
  }
  return "";
}

// The invariant every run keeps, whatever failed.
void ExpectTruthful(const Outcome& outcome) {
  const rodheat::OutputReport& report = outcome.report;
  const std::string all = FirstRows(kRows);
  if (report.ok()) {
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(outcome.result == rodheat_test::AsTextFile(all))
        << "a run that succeeded left " << outcome.result.size()
        << " bytes in the file";
    EXPECT_TRUE(outcome.console == all) << "standard output differs";
    return;
  }

  // Standard output: the rows, or the first bytes of them and a message
  // that says how many rows it got whole.
  const std::string console =
      MessageStarting(outcome, "cannot write to standard output: ");
  EXPECT_TRUE(StartsWith(all, outcome.console))
      << "standard output is not the run's rows";
  if (outcome.console != all) {
    ASSERT_NE(console, "") << "standard output stopped without a message";
    int shown = 0;  // whole rows
    for (const char c : outcome.console) shown += c == '\n';
    EXPECT_NE(console.find(shown == 0   ? "; it got no row whole"
                           : shown == 1 ? "; it got only the first of the "
                                          "11 rows whole"
                                        : "; it got only the first " +
                                              std::to_string(shown) +
                                              " of the 11 rows whole"),
              std::string::npos)
        << console << "\nafter " << shown << " rows";
  }

  // The result file: whole rows, the first `kept` of the run, and a part of
  // the next only where the report says so; the message tells the same.
  const std::string file = MessageStarting(
      outcome, "cannot write \"result.txt\": " +
                   std::string(std::strerror(report.resultError)) + "; ");
  if (report.resultError == 0) {
    EXPECT_TRUE(outcome.result == rodheat_test::AsTextFile(all))
        << "the file is short of the rows without a message";
    EXPECT_EQ(file, "");
    return;
  }
  ASSERT_NE(file, "") << "no message about the result file";
  const int kept = report.resultRows;
  ASSERT_GE(kept, 0);
  ASSERT_LT(kept, kRows);
  const std::string whole = rodheat_test::AsTextFile(FirstRows(kept));
  const std::string next = rodheat_test::AsTextFile(ModelRows()[kept]);
  ASSERT_TRUE(StartsWith(outcome.result, whole))
      << "the file does not hold the first " << kept << " rows";
  const std::string rest = outcome.result.substr(whole.size());
  if (report.resultPartial) {
    EXPECT_TRUE(StartsWith(next, rest))
        << "the file holds more than part of the next row";
  } else if (!(kept == 0 && outcome.result == kEarlierRows)) {
    // (A file the first row could not open keeps the earlier run's rows,
    // none of this run's.)
    EXPECT_EQ(rest.size(), 0u)
        << "the file holds " << rest.size() << " bytes past its whole rows";
  }
  const std::string rows =
      kept == 0 ? "none of this run's rows"
      : kept == 1
          ? "only the first of the 11 rows"
          : "only the first " + std::to_string(kept) + " of the 11 rows";
  EXPECT_NE(file.find(rows), std::string::npos) << file;
  EXPECT_EQ(file.find("may hold part of") != std::string::npos,
            report.resultPartial)
      << file;
  if (file.find("every row went to standard output") != std::string::npos) {
    EXPECT_TRUE(outcome.console == all);
  }
}

const char* SpanName(FaultSpan span) {
  return span == FaultSpan::kOnce ? "alone" : "and every later one";
}

// Every call of every kind the clean run made on the files of `target`
// (the result file, or standard output), failed once alone and once for
// good, with `arm` setting the rest of each run's files.
void Sweep(FileTarget target, void (*arm)(FaultyFiles&)) {
  FaultyFiles clean(target);
  arm(clean);
  const Outcome cleanRun = Run(clean);
  ASSERT_TRUE(cleanRun.report.ok());
  ExpectTruthful(cleanRun);
  int swept = 0;
  for (const FileCall call : rodheat_test::kFileCalls) {
    for (int k = 1; k <= clean.calls(call); ++k) {
      for (const FaultSpan span : {FaultSpan::kOnce, FaultSpan::kFromThenOn}) {
        SCOPED_TRACE(std::string(rodheat_test::FileCallName(call)) + " " +
                     std::to_string(k) + " of " +
                     std::to_string(clean.calls(call)) + " failing, " +
                     SpanName(span));
        FaultyFiles files(target);
        arm(files);
        files.FailCall(call, k, EIO, span);
        ExpectTruthful(Run(files));
        // The k-th call was made, so the fault was met.
        EXPECT_GE(files.calls(call), k);
        ++swept;
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  // Every row made one call at least.
  EXPECT_GE(swept, 2 * kRows);
}

void Clean(FaultyFiles&) {}

// Writes that land at most 100000 bytes each, so that every row takes the
// rest of a short write too.
void ShortWrites(FaultyFiles& files) { files.ShortWrites(100000); }

TEST(FaultSweep, ResultFileInACleanRun) { Sweep(FileTarget::kOpened, Clean); }

TEST(FaultSweep, ResultFileWithShortWrites) {
  Sweep(FileTarget::kOpened, ShortWrites);
}

// With every cut failing as well, after the first, which empties the file
// for row 0: a failed row's start cannot be cut back, and the report must
// say that the file may hold part of it.
TEST(FaultSweep, ResultFileWhoseCutsFail) {
  Sweep(FileTarget::kOpened, [](FaultyFiles& files) {
    files.FailCall(FileCall::kTruncate, 2, EIO, FaultSpan::kFromThenOn);
  });
}

// With no file size to be read: no row's start is known, so a failed row
// cannot be cut, and the report must say that the file may hold part of it.
TEST(FaultSweep, ResultFileWhoseSizesCannotBeRead) {
  Sweep(FileTarget::kOpened, [](FaultyFiles& files) {
    files.FailCall(FileCall::kSize, 1, EIO, FaultSpan::kFromThenOn);
  });
}

TEST(FaultSweep, StandardOutputInACleanRun) {
  Sweep(FileTarget::kHanded, Clean);
}

TEST(FaultSweep, StandardOutputWithShortWrites) {
  Sweep(FileTarget::kHanded, ShortWrites);
}

}  // namespace
