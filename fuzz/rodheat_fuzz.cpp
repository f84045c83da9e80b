// Arbitrary standard input through the whole program, in process, built
// with libFuzzer and the sanitizers, and checked against the tests' plain
// model of a run:
// - the three numbers are read again here by the tests' model of the
//   reads (tests/reference.h), the behaviour the program's reading must
//   keep, and standard input must be left where the model stops;
// - a number of sections below 1 is refused (status 1, one message,
//   "result.txt" untouched), and so is one above what the harness's own
//   memory budget allows;
// - any other run up to kMostCompared sections must be complete (status 0,
//   no message but warnings) and give, on standard output and in
//   "result.txt", exactly the prompts and rows of the model, which computes
//   every element one by one: a differential test of the run-length path,
//   the number format and the reading of the numbers.
// Anything else aborts, and libFuzzer keeps the input.
//
// main.cpp is compiled into this target, which runs it through
// RunProgram (program.h).
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/program.h"
#include "src/memory_budget.h"
#include "src/memory_figures.h"
#include "tests/bits.h"
#include "tests/reference.h"

namespace {

const char kEarlierRows[] = "rows of an earlier run\n";
const char kPrompts[] =
    "Hello! Enter the number of sections\n"
    "Enter the first and the last temperatures\n";

// Runs of more sections only slow the search down: they take the same
// paths with longer runs of one value, and the tests cover them.
constexpr int kMostCompared = 1000;

std::FILE* shownFile = nullptr;  // standard output's file, for reading
std::FILE* messages = nullptr;   // standard error's file during a run
int console = -1;                // the harness's own standard error
std::int64_t mostSections = 0;

std::string Slurp(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Empties `stream` for the next run.
void Empty(std::FILE* stream) {
  std::fflush(stream);
  if (ftruncate(fileno(stream), 0) != 0) std::abort();
  std::rewind(stream);
}

std::string ReadResult() {
  std::ifstream in("result.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// The first line where `got` and `want` differ, both ways.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  std::size_t line = 0;  // where the line holding byte `at` starts
  for (std::size_t k = 0; k < at; ++k) {
    if (got[k] == '\n') line = k + 1;
  }
  auto lineAt = [line](const std::string& text) {
    if (line >= text.size()) return std::string("(nothing)");
    return text.substr(line, text.find('\n', line) - line);
  };
  return "byte " + std::to_string(at) + "\n got:  " + lineAt(got) +
         "\n want: " + lineAt(want);
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "rodheat_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/rodheat-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  // The rows and prompts are caught in a file of their own, messages in
  // another; the number format follows no setting of the host's.
  shownFile = std::tmpfile();
  if (shownFile == nullptr || dup2(fileno(shownFile), 1) < 0) std::abort();
  // Standard error is the messages' file while the program runs and the
  // console otherwise; a sanitizer's report goes to the console always.
  messages = std::tmpfile();
  console = dup(2);
  if (messages == nullptr || console < 0) std::abort();
  __sanitizer_set_report_fd(
      reinterpret_cast<void*>(static_cast<std::intptr_t>(console)));
  unsetenv("PRINTF_EXPONENT_DIGITS");
  // The harness's memory figures (memory_figures-fixed.cpp), not the host's.
  mostSections = rodheat::MaxSections(
      rodheat::TightestBudget(rodheat::ReadMemoryFigures()).bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  rodheat_test::ReferenceReads typed;
  rodheat_test::ReadAsReference(input, &typed);
  const bool refused =
      !typed.sectionsOk || typed.sections < 1 || typed.sections > mostSections;
  if (!refused && typed.sections > kMostCompared) return 0;

  {
    std::ofstream earlier("result.txt", std::ios::binary | std::ios::trunc);
    earlier << kEarlierRows;
  }
  Empty(stdout);
  Empty(messages);

  std::fflush(stderr);
  if (dup2(fileno(messages), 2) < 0) std::abort();

  const rodheat_fuzz::ProgramRun run = rodheat_fuzz::RunProgram(input);
  const int status = run.status;

  std::fflush(stderr);
  if (dup2(console, 2) < 0) std::abort();

  const std::string said = Slurp(messages);
  std::fflush(stdout);
  const std::string shown = Slurp(shownFile);
  const std::string result = ReadResult();
  const std::string numbers = "sections " + std::to_string(typed.sections) +
                              ", temperatures " + Hex(typed.first) + " " +
                              Hex(typed.last);
  // A refusal reads nothing after the number of sections.
  const long long unread = static_cast<long long>(
      (refused ? typed.restAfterSections : typed.rest).size());
  if (run.left != static_cast<long long>(input.size()) - unread) {
    Broken("standard input was left elsewhere than after the reads",
           numbers + ", left at " + std::to_string(run.left) + " of " +
               std::to_string(input.size()) + ", want " +
               std::to_string(unread) + " unread");
  }
  if (refused) {
    if (status != 1) {
      Broken("a number of sections that must be refused was not",
             numbers + ", status " + std::to_string(status));
    }
    if (result != kEarlierRows) Broken("a refusal changed result.txt", result);
    if (said.rfind("rodheat: ", 0) != 0 || said.find('\n') != said.size() - 1) {
      Broken("a refusal without exactly one message", said);
    }
    return 0;
  }

  if (status != 0) {
    Broken("a usable run did not end with status 0",
           numbers + ", status " + std::to_string(status) + "\n" + said);
  }
  if (run.sections != typed.sections ||
      !rodheat_test::SameBits(run.first, typed.first) ||
      !rodheat_test::SameBits(run.last, typed.last)) {
    Broken("the numbers were read differently",
           "program: sections " + std::to_string(run.sections) +
               ", temperatures " + Hex(run.first) + " " + Hex(run.last) +
               "\nmodel:   " + numbers);
  }
  const std::string rows =
      rodheat_test::ReferenceRows(typed.sections, typed.first, typed.last);
  if (result != rows) {
    Broken("result.txt differs from the model",
           numbers + "\n" + FirstDifference(result, rows));
  }
  if (shown != kPrompts + rows) {
    Broken("standard output differs from the model",
           numbers + "\n" + FirstDifference(shown, kPrompts + rows));
  }
  for (std::size_t line = 0; line < said.size();) {
    if (said.compare(line, 18, "rodheat: warning: ") != 0) {
      Broken("a complete run with a message other than a warning", said);
    }
    const std::size_t end = said.find('\n', line);
    if (end == std::string::npos) Broken("a message without a newline", said);
    line = end + 1;
  }
  return 0;
}
