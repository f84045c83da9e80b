// End-to-end runs of the real binary: standard output, standard error, exit
// status and "result.txt", byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/known_runs.h"
#include "tests/message_texts.h"
#include "tests/reference.h"
#include "tests/run_program.h"

namespace {

using rodheat_test::MessageText;
using rodheat_test::ReferenceNumber;
using rodheat_test::ReferenceRows;
using rodheat_test::RunOptions;
using rodheat_test::RunResult;
using rodheat_test::RunRodheat;
using rodheat_test::TempDir;

const std::string kFirstPrompt = "Hello! Enter the number of sections\n";
const std::string kPrompts =
    kFirstPrompt + "Enter the first and the last temperatures\n";
const std::string kOldResult = "rows of an earlier run\n";

void SeedOldResult(const std::string& dir) {
  rodheat_test::WriteFile(dir + "/result.txt", kOldResult);
}

// A complete, successful run: both prompts, then the rows on standard
// output and as the whole of "result.txt", nothing on standard error but
// `warning`.
void ExpectRun(const RunResult& run, const std::string& rows,
               const std::string& warning = "") {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, warning);
  EXPECT_EQ(run.out, kPrompts + rows);
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, rows);
}

std::vector<std::string> Split(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last `count` lines of `text`, each with its newline.
std::string LastLines(const std::string& text, std::size_t count) {
  const std::vector<std::string> lines = Lines(text);
  std::string last;
  for (std::size_t k = lines.size() < count ? 0 : lines.size() - count;
       k < lines.size(); ++k) {
    last += lines[k] + "\n";
  }
  return last;
}

// ---------------------------------------------------------------------------
// Published runs, written out in full.

using rodheat_test::KnownRun;
using rodheat_test::LimitedGroup;

class Published : public testing::TestWithParam<KnownRun> {};

TEST_P(Published, RowsMatchByteForByte) {
  RunOptions options;
  options.input = GetParam().input;
  options.prepare = SeedOldResult;  // an earlier run's file is replaced
  ExpectRun(RunRodheat(options), rodheat_test::RowsText(GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(Runs, Published,
                         testing::ValuesIn(rodheat_test::KnownRuns()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Runs checked against the reference model, with tokens the model must
// agree with pinned where they matter.

struct ModelCase {
  const char* name;
  const char* input;
  int sections;
  double first, last;
  struct Pin {
    int row, index;
    const char* text;
  };
  std::vector<Pin> pins;
};

const ModelCase kModel[] = {
    // Reading: the integer stops at the point, the temperatures go on from
    // there, and the 30 is never read.
    {"IntegerStopsAtPoint", "3.7 20 30", 3, 0.7, 20, {{0, 0, "0.7"}}},
    {"WordForFirstTemperature", "5 abc 100", 5, 0, 0, {}},
    {"EndOfInputAfterSections", "5", 5, 0, 0, {}},
    {"MissingLastTemperature", "5 12.5", 5, 12.5, 0, {}},
    {"PlusSignsAndExponents", "+6 +20.5 -3e1", 6, 20.5, -30, {}},
    {"AnyWhiteSpace", "\t 6\r\n\v\f20.5\n\n  80\r\n", 6, 20.5, 80, {}},
    {"FirstGreaterThanLast", "7 100 -12.25", 7, 100, -12.25, {}},
    {"InfinityIsNotANumber", "4 1 inf", 4, 1, 0, {}},
    {"HexStopsAtX", "4 0x10 5", 4, 0, 0, {}},
    {"OverflowingTemperatureEndsReading",
     "4 1e400 7",
     4,
     DBL_MAX,
     0,
     {{0, 0, "1.79769e+308"}}},
    {"NegativeOverflow", "4 -1e400 7", 4, -DBL_MAX, 0, {}},
    {"TrailingTextIgnored", "6 1 2 3 4 five", 6, 1, 2, {}},
    // Unstable runs that overflow into infinities and then NaNs.
    {"OverflowToInfinityAndNaN",
     "60 1e308 -1e308",
     60,
     1e308,
     -1e308,
     {{1, 58, "-inf"}, {2, 58, "nan"}}},
    {"LargeUnstable", "200 1 -1", 200, 1, -1, {}},
    {"TinyValues",
     "30 4.94066e-324 -2.5e-320",
     30,
     4.94066e-324,
     -2.5e-320,
     {{0, 0, "4.94066e-324"}}},
    {"NegativeZeros", "5 -0 -0", 5, -0.0, -0.0, {{0, 0, "-0"}, {1, 0, "-0"}}},
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.input; }

class Model : public testing::TestWithParam<ModelCase> {};

TEST_P(Model, RowsMatchTheReference) {
  const ModelCase& c = GetParam();
  RunOptions options;
  options.input = c.input;
  const RunResult run = RunRodheat(options);
  const std::string rows = ReferenceRows(c.sections, c.first, c.last);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kPrompts + rows);
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(*run.result, rows);
  const std::vector<std::string> lines = Lines(rows);
  ASSERT_EQ(lines.size(), 11u);
  for (const auto& pin : c.pins) {
    const std::vector<std::string> tokens = Split(lines[pin.row]);
    ASSERT_LT(pin.index, static_cast<int>(tokens.size()));
    EXPECT_EQ(tokens[pin.index], pin.text)
        << "row " << pin.row << " index " << pin.index;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Model, testing::ValuesIn(kModel),
                         [](const auto& info) { return info.param.name; });

// Runs whose first step lands next to a rounding boundary of the sixth
// digit: the model's rows, with the published text where it is pinned. (Their
// instability warning is pinned with the other messages.)
class Precision : public testing::TestWithParam<rodheat_test::PrecisionRun> {};

TEST_P(Precision, RowsMatchTheReferenceAndThePublishedText) {
  const rodheat_test::PrecisionRun& c = GetParam();
  RunOptions options;
  options.input = c.input;
  const RunResult run = RunRodheat(options);
  const std::string rows = ReferenceRows(c.sections, c.first, c.last);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kPrompts + rows);
  EXPECT_EQ(run.result.value_or("(none)"), rows);
  const std::vector<std::string> tokens = Split(Lines(rows)[1]);
  ASSERT_LT(c.element, static_cast<int>(tokens.size()));
  EXPECT_EQ(tokens[c.element], c.text);
}

INSTANTIATE_TEST_SUITE_P(Runs, Precision,
                         testing::ValuesIn(rodheat_test::kPrecisionRuns),
                         [](const auto& info) { return info.param.name; });

// Seeded random runs against the reference; a failure prints its input.
TEST(RandomRuns, MatchTheReference) {
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> sections(1, 80);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  for (int k = 0; k < 25; ++k) {
    const int s = sections(random);
    char input[128];
    std::snprintf(input, sizeof input, "%d %.9ge%d %.9ge%d", s,
                  mantissa(random), exponent(random), mantissa(random),
                  exponent(random));
    double first = 0, last = 0;
    std::sscanf(input, "%*d %lf %lf", &first, &last);
    RunOptions options;
    options.input = input;
    const RunResult run = RunRodheat(options);
    const std::string rows = ReferenceRows(s, first, last);
    EXPECT_EQ(run.out, kPrompts + rows) << input;
    EXPECT_EQ(run.result.value_or("(none)"), rows) << input;
    EXPECT_EQ(run.status, 0) << input;
  }
}

// ---------------------------------------------------------------------------
// The run-length path against the plain model, which computes, stores and
// prints every element one by one: same bytes on standard output and in
// "result.txt", with both exponent widths, on edge cases and on seeded
// random inputs, at sizes that cross the writer's blocks. Nothing but
// warnings on standard error.

TEST(RunLengthPath, MatchesThePlainModel) {
  struct Input {
    std::string typed;
    int sections;
    double first, last;
  };
  std::vector<Input> inputs = {
      {"1 -0 -0", 1, -0.0, -0.0},
      {"2 -0 5", 2, -0.0, 5},
      {"3 -0 -0", 3, -0.0, -0.0},
      {"5 -0 1e-320", 5, -0.0, 1e-320},
      {"40 1e308 -1e308", 40, 1e308, -1e308},
      {"70000 1e308 -1e308", 70000, 1e308, -1e308},
      {"60000 20.5 80", 60000, 20.5, 80},
      {"140000 -0 -0", 140000, -0.0, -0.0},
      {"60000 4.94066e-324 1", 60000, 4.94066e-324, 1},
      // Out of range: the largest double, and the reading ends there.
      {"30000 -1e400 1e400", 30000, -DBL_MAX, 0},
      {"30 1e-310 -1e-315", 30, 1e-310, -1e-315},
      {"49999 123456.7 -0.0000123", 49999, 123456.7, -0.0000123},
  };
  std::mt19937_64 random(42);
  std::uniform_int_distribution<int> sections(1, 3000);
  std::uniform_int_distribution<int> exponent(-320, 307);
  std::uniform_real_distribution<double> mantissa(-9.99, 9.99);
  for (int k = 0; k < 12; ++k) {
    char first[64], last[64];
    std::snprintf(first, sizeof first, "%.5fe%d", mantissa(random),
                  exponent(random) / 10);
    std::snprintf(last, sizeof last, "%.5fe%d", mantissa(random),
                  exponent(random));
    const int s = sections(random);
    inputs.push_back({std::to_string(s) + " " + first + " " + last, s,
                      std::strtod(first, nullptr), std::strtod(last, nullptr)});
  }
  for (const Input& input : inputs) {
    for (const int digits : {3, 2}) {
      SCOPED_TRACE(input.typed +
                   " with PRINTF_EXPONENT_DIGITS=" + std::to_string(digits));
      RunOptions options;
      options.input = input.typed;
      options.env = {{"PRINTF_EXPONENT_DIGITS", std::to_string(digits)}};
      const RunResult run = RunRodheat(options);
      const std::string rows =
          ReferenceRows(input.sections, input.first, input.last, digits);
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.out == kPrompts + rows) << "standard output differs";
      EXPECT_TRUE(run.result == rows) << "result.txt differs";
      for (const std::string& line : Lines(run.err)) {
        EXPECT_EQ(line.rfind("rodheat: warning: ", 0), 0u) << line;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The number format through the program: one section shows the last
// temperature once in the first row and twice in every step row.

struct FormatRun {
  const char* typed;
  const char* three;              // written with three exponent digits at least
  const char* two;                // with PRINTF_EXPONENT_DIGITS=2
  const char* message = nullptr;  // the name of its message, if any
};

const FormatRun kFormatRuns[] = {
    {"100", "100", "100"},
    {"0.5", "0.5", "0.5"},
    {"12.3456789", "12.3457", "12.3457"},
    {"123456.7", "123457", "123457"},
    {"123456", "123456", "123456"},
    {"1234567", "1.23457e+006", "1.23457e+06"},
    {"999999.7", "1e+006", "1e+06"},
    {"0.0001", "0.0001", "0.0001"},
    {"0.00001", "1e-005", "1e-05"},
    {"0.0000123", "1.23e-005", "1.23e-05"},
    {"6.87195e-6", "6.87195e-006", "6.87195e-06"},
    {"1e100", "1e+100", "1e+100"},
    {"-0", "-0", "-0"},
    {"-1e400", "-1.79769e+308", "-1.79769e+308",
     "last temperature: out of range"},
};

std::string OneSectionRows(const std::string& text) {
  std::string rows = text + " \n";
  for (int step = 0; step < 10; ++step) rows += text + " " + text + " \n";
  return rows;
}

TEST(NumberFormatRuns, BothExponentWidths) {
  for (const FormatRun& f : kFormatRuns) {
    SCOPED_TRACE(f.typed);
    RunOptions options;
    options.input = std::string("1 0 ") + f.typed;
    const std::string warning = f.message ? MessageText(f.message) : "";
    ExpectRun(RunRodheat(options), OneSectionRows(f.three), warning);
    options.env = {{"PRINTF_EXPONENT_DIGITS", "2"}};
    ExpectRun(RunRodheat(options), OneSectionRows(f.two), warning);
  }
}

TEST(NumberFormatRuns, EnvironmentVariableFirstCharacter) {
  struct Setting {
    const char* value;
    const char* text;
  };
  const Setting settings[] = {
      {"0", "1e-05"},  {"1", "1e-05"}, {"2", "1e-05"},  {"2digits", "1e-05"},
      {"3", "1e-005"}, {"", "1e-005"}, {"x2", "1e-005"}};
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.value);
    RunOptions options;
    options.input = "1 0 0.00001";
    options.env = {{"PRINTF_EXPONENT_DIGITS", s.value}};
    ExpectRun(RunRodheat(options), OneSectionRows(s.text));
  }
}

TEST(NumberFormatRuns, TenSectionsWithTwoDigitExponents) {
  RunOptions options;
  options.input = "10 0 100";
  options.env = {{"PRINTF_EXPONENT_DIGITS", "2"}};
  const RunResult run = RunRodheat(options);
  ExpectRun(run, ReferenceRows(10, 0, 100, 2));
  EXPECT_NE(run.out.find("\n0 0 0 6.87195e-06 0.000575526 "),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Unusable numbers of sections: one message, status 1, only the first
// prompt, and an existing result file left as it was.

// The largest number of sections a refusal names, or -1.
std::int64_t Announced(const std::string& message) {
  for (const std::string lead : {"from 1 to ", "must be at most "}) {
    const std::string::size_type at = message.rfind(lead);
    if (at != std::string::npos) {
      return std::stoll(message.substr(at + lead.size()));
    }
  }
  return -1;
}

// The room a refusal over the budget names ("more than the 2.6 GiB ...")
// holds the number it names, 16 bytes a section, to the precision shown.
void ExpectRoomHoldsTheNumber(const std::string& message, std::int64_t most) {
  const std::string lead = "more than the ";
  const std::string::size_type at = message.find(lead);
  ASSERT_NE(at, std::string::npos) << message;
  const std::string figure = message.substr(at + lead.size());
  const std::string::size_type space = figure.find(' ');
  const std::string number = figure.substr(0, space);
  const std::string unit =
      figure.substr(space + 1, figure.find(' ', space + 1) - space - 1);
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double scale = 1;
  for (const char* name : units) {
    if (unit == name) break;
    scale *= 1024;
  }
  ASSERT_LE(scale, 1024.0 * 1024 * 1024 * 1024) << message;
  const std::string::size_type point = number.find('.');
  const int decimals = point == std::string::npos
                           ? 0
                           : static_cast<int>(number.size() - point - 1);
  const double half = 0.5 * std::pow(10.0, -decimals);
  const double shown = std::stod(number);
  const double bytes = 16.0 * static_cast<double>(most);
  EXPECT_GE(bytes, (shown - half) * scale - 16) << message;
  EXPECT_LE(bytes, (shown + half) * scale) << message;
}

void ExpectRefusal(const RunResult& run, const std::string& messageStart) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kFirstPrompt);
  EXPECT_EQ(run.err.rfind(messageStart, 0), 0u) << run.err;
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
}

// Under a limit, the largest number a refusal names runs to the end, and
// one more is refused, naming the limit and the same number. The
// sanitizers need a vast address space, so these runs are left to the
// plain build. An emulator may take the limit and apply nothing (qemu-user
// does): a run whose two profiles alone take the whole limit, which no
// program can make under it, tells by going through to its last row.
TEST(UnusableSections, LargestAnnouncedRunsUnderEachLimit) {
#ifdef RODHEAT_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the limits";
#endif
  struct Case {
    const char* name;
    int resource;
    rlim_t bytes;
    const char* measured;
  };
  const Case cases[] = {
      {"AddressSpace", RLIMIT_AS, rlim_t{40} << 20,
       "left under the address-space limit"},
      {"AddressSpaceLarge", RLIMIT_AS, rlim_t{150000} << 10,
       "left under the address-space limit"},
      {"DataSize", RLIMIT_DATA, rlim_t{16} << 20,
       "left under the data-size limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.limits = {{c.resource, c.bytes}};
    options.prepare = SeedOldResult;
    RunOptions whole = options;
    whole.input = std::to_string(c.bytes / 16) + " 0 0";
    whole.stdoutPath = "/dev/null";
    const RunResult wholeRun = RunRodheat(whole);
    if (wholeRun.status == 0 &&
        Lines(wholeRun.result.value_or("")).size() == 11u) {
      GTEST_SKIP() << "the limit is not applied here";
    }
    EXPECT_EQ(wholeRun.status, 1) << wholeRun.err;

    options.input = "2147483647 0 0";
    const RunResult probe = RunRodheat(options);
    ExpectRefusal(probe, "rodheat: 2147483647 sections need ");
    EXPECT_NE(probe.err.find(c.measured), std::string::npos) << probe.err;
    const std::int64_t most = Announced(probe.err);
    ASSERT_GT(most, 1000);
    ExpectRoomHoldsTheNumber(probe.err, most);

    options.input = std::to_string(most) + " 0 0";
    const RunResult largest = RunRodheat(options);
    EXPECT_EQ(largest.status, 0) << largest.err;
    EXPECT_EQ(Lines(largest.result.value_or("")).size(), 11u);

    options.input = std::to_string(most + 1) + " 0 0";
    const RunResult over = RunRodheat(options);
    ExpectRefusal(over,
                  "rodheat: " + std::to_string(most + 1) + " sections need ");
    EXPECT_NE(over.err.find(c.measured), std::string::npos) << over.err;
    EXPECT_EQ(Announced(over.err), most);
  }
}

// In a 32-bit process the largest two profiles that fit move with the
// random layout of the address space, from run to run; the number a
// refusal names is kept below by as much as the layout can move, so it
// runs in whatever layout the next run gets.
TEST(UnusableSections, LargestAnnouncedRunsInAnyLayout) {
#ifdef RODHEAT_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the profiles";
#endif
  if (sizeof(void*) >= sizeof(std::uint64_t)) {
    GTEST_SKIP() << "a 64-bit address space does not bound the profiles";
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    RunOptions options;
    options.prepare = SeedOldResult;
    options.input = "2147483647 0 0";
    const RunResult probe = RunRodheat(options);
    ExpectRefusal(probe, "rodheat: 2147483647 sections need ");
    const std::int64_t most = Announced(probe.err);
    ASSERT_GT(most, 1000);
    ExpectRoomHoldsTheNumber(probe.err, most);

    // The rows of so many sections take gigabytes: standard output goes
    // to the null device, and the result file stops at its first row.
    options.input = std::to_string(most) + " 0 0";
    options.stdoutPath = "/dev/null";
    options.limits = {{RLIMIT_FSIZE, rlim_t{1} << 20}};
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("rodheat: cannot write \"result.txt\": File too "
                           "large"),
              std::string::npos)
        << run.err;
  }
}

// In a control group, the memory the run may take is what the group's
// limit leaves. Its usage moves a little from run to run, so the largest
// number announced, and one more, may each run or be refused; neither is
// ever killed for it. Twice as many are always refused.
TEST(UnusableSections, ControlGroupLimit) {
#ifdef RODHEAT_SANITIZED
  GTEST_SKIP() << "sanitizers map far more memory than the limit";
#endif
  const LimitedGroup group(std::uint64_t{32} << 20);
  if (group.path().empty()) {
    GTEST_SKIP() << "no control group with a memory limit can be made here";
  }
  const std::string measured = "left under the control group's memory limit";
  RunOptions options;
  options.cgroup = group.path();
  options.prepare = SeedOldResult;
  options.input = "2147483647 0 0";
  const RunResult probe = RunRodheat(options);
  ExpectRefusal(probe, "rodheat: 2147483647 sections need ");
  EXPECT_NE(probe.err.find(measured), std::string::npos) << probe.err;
  const std::int64_t most = Announced(probe.err);
  if (most < 1000) {
    GTEST_SKIP() << "the group's limit leaves too little here: " << probe.err;
  }

  for (const std::int64_t sections : {most, most + 1}) {
    SCOPED_TRACE(sections);
    options.input = std::to_string(sections) + " 0 0";
    const RunResult run = RunRodheat(options);
    if (run.status == 1) {
      ExpectRefusal(run,
                    "rodheat: " + std::to_string(sections) + " sections need ");
      EXPECT_NE(run.err.find(measured), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Lines(run.result.value_or("")).size(), 11u);
    }
  }
  options.input = std::to_string(2 * most) + " 0 0";
  const RunResult twice = RunRodheat(options);
  ExpectRefusal(twice,
                "rodheat: " + std::to_string(2 * most) + " sections need ");
  EXPECT_NE(twice.err.find(measured), std::string::npos) << twice.err;
}

// However tight the address-space limit, a run that starts at all ends in
// one message and status 1, or runs whole: never an abort. Below a certain
// size the system's loader cannot even start the program, which it tells by
// status 127 after the exec succeeded (a failed exec fails RunRodheat
// itself). The sweep must reach sizes where the program runs, or it checked
// nothing.
TEST(UnusableSections, TightAddressSpaceNeverAborts) {
#ifdef RODHEAT_SANITIZED
  GTEST_SKIP() << "sanitizers reserve more address space than the limits";
#endif
  int started = 0;
  for (rlim_t kib = 5000; kib <= 20000; kib += 100) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    RunOptions options;
    options.limits = {{RLIMIT_AS, kib << 10}};
    options.input = "5 0 100";
    const RunResult run = RunRodheat(options);
    if (run.status == 127) {
      // The system's loader gave up before the program ran at all.
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.rfind("rodheat: ", 0), 0u) << run.err;
      continue;
    }
    ++started;
    if (run.status == 1) {
      EXPECT_EQ(run.err.rfind("rodheat: ", 0), 0u) << run.err;
      EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    } else {
      ExpectRun(run, ReferenceRows(5, 0, 100));
    }
  }
  EXPECT_GT(started, 0) << "the loader started the program under no limit";
}

// A run whose executable cannot be started is a failure of the test, not a
// status to compare.
TEST(RunProgram, FailedExecIsAnErrorNotAStatus) {
  RunOptions options;
  options.binary = "/nonexistent/rodheat";
  EXPECT_THROW(RunRodheat(options), std::runtime_error);
}

// ---------------------------------------------------------------------------
// Outputs that fail: the other output still gets every row, one message
// names what failed and what the other output got, and the status is 2.
// The result file never holds a row after a missing one, nor part of a
// row, nor rows of two runs.

const std::string kSmallRows = ReferenceRows(6, 20.5, 80);

TEST(OutputFaults, ResultFileCannotBeWritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    bool removedDirectory;
    const char* message;
  };
  const Case cases[] = {
      {"DirectoryInItsPlace",
       [](const std::string& dir) {
         ASSERT_EQ(mkdir((dir + "/result.txt").c_str(), 0755), 0);
       },
       false, "result file: cannot be written"},
      {"DiskFull",
       [](const std::string& dir) {
         ASSERT_EQ(symlink("/dev/full", (dir + "/result.txt").c_str()), 0);
       },
       false, "result file: the disk is full"},
      {"FolderRemoved", nullptr, true, "result file: its folder removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = "6 20.5 80";
    options.prepare = c.prepare;
    options.removedDirectory = c.removedDirectory;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, kPrompts + kSmallRows);
    EXPECT_EQ(run.err, MessageText(c.message));
    EXPECT_FALSE(run.result.has_value());
  }
}

// A file-size limit: the row that crosses it is cut off again, no later
// row is written, and the signal that would end the run is not raised.
TEST(OutputFaults, FileSizeLimitKeepsWholeRowsOnly) {
  const std::string rows = ReferenceRows(30, 1, 2);
  const std::vector<std::string> lines = Lines(rows);
  struct Case {
    const char* name;
    rlim_t limit;
    int wholeRows;
    const char* message;
  };
  std::size_t threeRows = 0;
  for (int k = 0; k < 3; ++k) threeRows += lines[k].size() + 1;
  const Case cases[] = {
      {"InsideTheFirstRow", 10, 0, "result file: too large for the first row"},
      {"InsideTheFourthRow", threeRows + 7, 3,
       "result file: too large after three rows"},
      {"RightAfterTheThirdRow", threeRows, 3,
       "result file: too large after three rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = "30 1 2";
    // Devices and pipes know no size limit.
    options.stdoutPath = "/dev/null";
    options.stderrPipe = true;
    options.limits = {{RLIMIT_FSIZE, c.limit}};
    options.prepare = SeedOldResult;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 2);
    std::string kept;
    for (int k = 0; k < c.wholeRows; ++k) kept += lines[k] + "\n";
    EXPECT_EQ(run.result.value_or("(none)"), kept);
    // The warning that 30 sections are unstable, then the failure.
    EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;
    EXPECT_EQ(LastLines(run.err, 1), MessageText(c.message));
  }
}

// An old file that the first row cannot empty (append-only) keeps just its
// old content: the later rows, which could be appended, are not.
TEST(OutputFaults, AppendOnlyFileKeepsItsOldContent) {
  TempDir probe;
  const std::string probeFile = probe.path() + "/probe";
  rodheat_test::WriteFile(probeFile, "x");
  if (std::system(("chattr +a " + probeFile + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "this file system (or user) cannot make a file "
                    "append-only";
  }
  ASSERT_EQ(std::system(("chattr -a " + probeFile).c_str()), 0);
  RunOptions options;
  options.input = "6 20.5 80";
  options.prepare = [](const std::string& dir) {
    SeedOldResult(dir);
    ASSERT_EQ(std::system(("chattr +a " + dir + "/result.txt").c_str()), 0);
  };
  // The run's directory goes with the run; the flag comes off before then.
  options.cleanUp = [](const std::string& dir) {
    if (std::system(("chattr -a " + dir + "/result.txt").c_str()) != 0)
      ADD_FAILURE() << "could not take the append-only flag off";
  };
  const RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, kPrompts + kSmallRows);
  EXPECT_EQ(run.err, MessageText("result file: append-only"));
  EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
}

// A full device or a closed descriptor: a failed write, reported once at
// the end with what the file got.
TEST(OutputFaults, StandardOutputCannotBeWritten) {
  struct Case {
    const char* name;
    const char* stdoutPath;
    std::vector<int> closed;
    const char* message;
  };
  const Case cases[] = {
      {"DeviceFull", "/dev/full", {}, "standard output: cannot be written"},
      {"DescriptorClosed", "", {1}, "standard output: closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = "6 20.5 80";
    options.stdoutPath = c.stdoutPath;
    options.closed = c.closed;
    options.prepare = SeedOldResult;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, MessageText(c.message));
    EXPECT_EQ(run.result.value_or("(none)"), kSmallRows);
  }
}

// When both fail, neither message claims the other output got the rows;
// a refusal is one line whatever standard output does.
TEST(OutputFaults, MessagesAreTrueWhenBothOutputsFail) {
  RunOptions options;
  options.input = "6 20.5 80";
  options.stdoutPath = "/dev/full";
  options.prepare = [](const std::string& dir) {
    ASSERT_EQ(mkdir((dir + "/result.txt").c_str(), 0755), 0);
  };
  RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, MessageText("both outputs: cannot be written"));

  for (const char* input : {"0 1 2", "abc"}) {
    SCOPED_TRACE(input);
    options.input = input;
    options.prepare = SeedOldResult;
    run = RunRodheat(options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("rodheat: ", 0), 0u);
    EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
  }
}

// A large run whose rows are far bigger than any buffer on the way.
TEST(OutputFaults, StandardOutputFailsMidRowOnALargeRun) {
  RunOptions options;
  options.input = "30000 1 2";
  options.stdoutPath = "/dev/full";
  const RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  const std::vector<std::string> messages = Lines(run.err);
  ASSERT_EQ(messages.size(), 2u);  // the warning, then the failure
  EXPECT_EQ(messages[1] + "\n",
            MessageText("standard output: cannot be written"));
  EXPECT_EQ(run.result.value_or("(none)"), ReferenceRows(30000, 1, 2));
}

// Where a reader that goes away leaves the run: before the first prompt
// (a pipe closed from the start), or after it has taken part of the rows.
struct ReaderGoneCase {
  const char* name;
  const char* input;
  bool closedPipe;
  std::size_t readerTakes;

  // The run, over an old result file.
  RunOptions Options() const {
    RunOptions options;
    options.input = input;
    options.closedPipe = closedPipe;
    options.readerTakes = readerTakes;
    options.prepare = SeedOldResult;
    return options;
  }
  int Sections() const { return std::stoi(input); }
  // What result.txt holds once the run is over: every row.
  std::string Rows() const {
    return Sections() == 6 ? kSmallRows : ReferenceRows(Sections(), 0, 0);
  }
};
const ReaderGoneCase kReaderGoneCases[] = {
    {"GoneBeforeTheFirstPrompt", "6 20.5 80", true, 0},
    {"GoneAfterTheFirstRow", "200000 0 0", false, 120000},
};

// A reader that goes away (as in "rodheat | head -1"): no message, the
// result file completed, and the end of a pipeline member, SIGPIPE. So
// too where the parent started the program with SIGPIPE blocked: the
// signal is unblocked before it is raised, or it would stay pending and
// the run would end with status 2 and no word.
TEST(OutputFaults, ReaderThatGoesAwayEndsTheRunQuietly) {
  for (const ReaderGoneCase& c : kReaderGoneCases) {
    for (const bool blocked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (blocked ? ", SIGPIPE blocked" : ""));
      RunOptions options = c.Options();
      if (blocked) options.blockedSignals = {SIGPIPE};
      const RunResult run = RunRodheat(options);
      EXPECT_EQ(run.status, 128 + SIGPIPE);
      const bool unstable = c.Sections() >= 28;
      EXPECT_EQ(Lines(run.err).size(), unstable ? 1u : 0u) << run.err;
      EXPECT_EQ(run.result.value_or("(none)"), c.Rows());
      if (c.readerTakes > 0) {
        EXPECT_EQ(run.piped, (kPrompts + c.Rows()).substr(0, c.readerTakes));
      }
    }
  }

  // Its status stays that of a refusal, and a failed result file is still
  // told, without claiming standard output has the rows.
  RunOptions options;
  options.closedPipe = true;
  options.input = "0";
  RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err).size(), 1u);
  options.input = "6 20.5 80";
  options.prepare = [](const std::string& dir) {
    ASSERT_EQ(mkdir((dir + "/result.txt").c_str(), 0755), 0);
  };
  run = RunRodheat(options);
  EXPECT_EQ(run.status, 128 + SIGPIPE);
  EXPECT_EQ(run.err,
            MessageText("result file: cannot be written, the reader gone"));
}

// Started with SIGPIPE ignored, the program honours that: a reader that
// goes away is a failed write like any other, with its message and status
// 2, and the result file still gets every row.
TEST(OutputFaults, ReaderGoneWithPipeSignalIgnoredIsAFailure) {
  for (const ReaderGoneCase& c : kReaderGoneCases) {
    SCOPED_TRACE(c.name);
    RunOptions options = c.Options();
    options.ignoredSignals = {SIGPIPE};
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> messages = Lines(run.err);
    EXPECT_EQ(messages.empty() ? "(none)" : messages.back() + "\n",
              MessageText(
                  "standard output: the reader gone, the pipe signal ignored"));
    EXPECT_TRUE(run.result.value_or("(none)") == c.Rows());
  }
}

// Standard descriptors closed at start: the result file can never take
// their number, so nothing meant for them lands in it.
TEST(OutputFaults, ClosedStandardDescriptors) {
  RunOptions options;
  options.prepare = SeedOldResult;

  options.closed = {2};
  options.input = "28 0 1";  // a warning that would land in the file
  RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kPrompts + ReferenceRows(28, 0, 1));
  EXPECT_EQ(run.result.value_or("(none)"), ReferenceRows(28, 0, 1));

  options.closed = {1, 2};
  run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.result.value_or("(none)"), ReferenceRows(28, 0, 1));

  // No descriptor to spare for holding standard output (a limit of three
  // open files): the result file still does not take its number, and
  // cannot be opened at all then. (The sanitizers' run-time does not start
  // under so tight a limit: it hangs.)
#ifndef RODHEAT_SANITIZED
  options.closed = {1};
  options.input = "5 0 100";
  options.limits = {{RLIMIT_NOFILE, 3}};
  run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
  EXPECT_NE(run.err.find("rodheat: cannot write \"result.txt\": " +
                         std::string(std::strerror(EMFILE))),
            std::string::npos)
      << run.err;
  options.limits.clear();
#endif

  options.closed = {0};
  options.input = "5 0 100";
  run = RunRodheat(options);
  ExpectRefusal(run, "");
  EXPECT_TRUE(rodheat_test::MatchesMessage(
      run.err, MessageText("sections: standard input is closed")))
      << run.err;
}

// An interrupted run: "result.txt" is cut back to its last whole row (none
// when row 0 was being written), and the run ends by the signal. The rows
// are 4 MB each, and the signal is sent while the program waits for its
// reader a megabyte or more inside a row, so part of that row has reached
// the file; a signal the program started with ignored stays ignored.
TEST(OutputFaults, InterruptedRunKeepsWholeRowsOnly) {
  const int sections = 2000000;
  std::string row;
  for (int i = 0; i < sections; ++i) row += "0 ";
  row += "\n";
  struct Case {
    const char* name;
    int signal;
    int wholeRows;             // rows before the one the signal cuts into
    std::size_t intoTheRow;    // bytes of that row the reader takes first
    std::vector<int> ignored;  // signals ignored from the start
  };
  const Case cases[] = {
      {"TermInTheFirstRow", SIGTERM, 0, 1000000, {}},
      {"IntInTheFourthRow", SIGINT, 3, 2000000, {}},
      {"HupInTheLastRow", SIGHUP, 10, 3000000, {}},
      {"TermWithHupIgnored", SIGTERM, 5, 1500000, {SIGHUP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = "2000000 0 0";
    options.prepare = SeedOldResult;
    options.readerTakes = kPrompts.size() +
                          static_cast<std::size_t>(c.wholeRows) * row.size() +
                          c.intoTheRow;
    options.signalAfterReading = c.signal;
    options.ignoredSignals = c.ignored;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 128 + c.signal);
    // The warning that so many sections are unstable, and no other.
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    std::string kept;
    for (int k = 0; k < c.wholeRows; ++k) kept += row;
    ASSERT_TRUE(run.result.has_value());
    EXPECT_TRUE(*run.result == kept)
        << run.result->size() << " bytes for " << kept.size();
  }

  // Ignored from the start, the signal leaves the run to finish.
  RunOptions options;
  options.input = "2000000 0 0";
  options.readerTakes = kPrompts.size() + 2 * row.size();
  options.signalAfterReading = SIGHUP;
  options.ignoredSignals = {SIGHUP};
  const RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 0);
  std::string all;
  for (int k = 0; k < 11; ++k) all += row;
  EXPECT_TRUE(run.result.value_or("") == all);
}

// Standard output that is "result.txt" itself, opened by the shell to
// empty it or to append: the file holds the run's rows once, whole and in
// order, as any run leaves it, and one warning says so. The prompts, which
// reach the file before the first row starts it afresh, are not kept.
TEST(OutputFaults, StandardOutputIsTheResultFile) {
  const std::string sameFile =
      MessageText("standard output: the result file itself");
  const std::string largeRows = ReferenceRows(30000, 1, 2);
  struct Case {
    const char* name;
    RunOptions::ToResult how;
    const char* input;
    const std::string* rows;
    bool unstable;  // a warning that 30000 sections are, first
  };
  const Case cases[] = {
      {"Truncating", RunOptions::ToResult::kTruncate, "6 20.5 80", &kSmallRows,
       false},
      {"Appending", RunOptions::ToResult::kAppend, "6 20.5 80", &kSmallRows,
       false},
      {"TruncatingLargeRows", RunOptions::ToResult::kTruncate, "30000 1 2",
       &largeRows, true},
      {"AppendingLargeRows", RunOptions::ToResult::kAppend, "30000 1 2",
       &largeRows, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.input = c.input;
    options.prepare = SeedOldResult;
    options.stdoutToResult = c.how;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Lines(run.err).size(), c.unstable ? 2u : 1u) << run.err;
    EXPECT_EQ(LastLines(run.err, 1), sameFile);
    ASSERT_TRUE(run.result.has_value());
    EXPECT_TRUE(*run.result == *c.rows)
        << run.result->size() << " bytes for " << c.rows->size();
  }

  // A row that cannot be written whole is cut off as ever, and the message
  // does not claim that standard output, the same file, got the rows.
  const std::vector<std::string> lines = Lines(largeRows);
  const std::size_t twoRows = lines[0].size() + lines[1].size() + 2;
  RunOptions options;
  options.input = "30000 1 2";
  options.stdoutToResult = RunOptions::ToResult::kTruncate;
  options.limits = {{RLIMIT_FSIZE, twoRows + 1000}};
  const RunResult run = RunRodheat(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Lines(run.err).size(), 3u) << run.err;
  EXPECT_EQ(LastLines(run.err, 2),
            MessageText("standard output: the result file itself, too large "
                        "after two rows"));
  EXPECT_TRUE(run.result.value_or("") == lines[0] + "\n" + lines[1] + "\n");
}

// ---------------------------------------------------------------------------
// Numbers that end at blanks, or at the end of what is read, and a stable
// scheme: no message at all. (Every message, and the rows beside it, is
// run by message_texts_test.cpp.)

TEST(Dialogue, NothingToTellNoMessage) {
  struct Case {
    const char* input;
    int sections;
    double first, last;
  };
  const Case cases[] = {
      {"5\t\r\n0 100", 5, 0, 100},
      {"6 1 2 3 4 five", 6, 1, 2},
      {"27 0 1", 27, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunOptions options;
    options.input = c.input;
    ExpectRun(RunRodheat(options), ReferenceRows(c.sections, c.first, c.last));
  }
}

// Standard input a pipe whose writer has sent the numbers and keeps it
// open: the reading stops where the numbers do, so the rows come and the
// run ends while the writer still waits. The writer closes its end only
// once the program has ended; a program that waited for more input would
// be ended by the alarm it inherits instead, with SIGALRM's status. The
// messages quote only what was read and the character the reading stopped
// at, so they need nothing more either; nor does a refusal.
TEST(ReadingFromAPipe, EndsWithoutWaitingForTheWriter) {
  struct Case {
    std::string sent;
    int sections;
    double first, last;
    std::string warning;  // for a refusal, a pattern (MatchesMessage)
    bool refused = false;
  };
  // Runs of the table of messages whose reading stops, after a blank sent
  // behind their input, without another character.
  std::vector<Case> cases;
  for (const char* name :
       {"sections: ran into text", "first temperature: a decimal comma",
        "last temperature: a decimal comma",
        "sections: below one, read from more text",
        "last temperature: no number at a character",
        "first temperature: no number at a character",
        "last temperature: no number from a text",
        "first temperature: out of range", "warnings in order"}) {
    for (const rodheat_test::MessageCase& m : rodheat_test::MessageCases()) {
      if (m.name != std::string(name)) continue;
      cases.push_back(
          {m.input + " ", m.sections, m.first, m.last, m.err, m.status == 1});
    }
  }
  ASSERT_EQ(cases.size(), 9u);
  cases.push_back({"5 1 2 ", 5, 1, 2, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    RunOptions options;
    options.input = c.sent;
    options.stdinLeftOpen = true;
    const RunResult run = RunRodheat(options);
    if (c.refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, kFirstPrompt);
      EXPECT_TRUE(rodheat_test::MatchesMessage(run.err, c.warning)) << run.err;
      EXPECT_FALSE(run.result);
      continue;
    }
    ExpectRun(run, ReferenceRows(c.sections, c.first, c.last), c.warning);
  }
}

// Blanks in front of a number are skipped, not kept: 24 MiB of them before
// a temperature run under a 16 MiB data-size limit. (The sanitizers cannot
// start under such a limit.)
TEST(ReadingBlanks, TakeNoMemory) {
#ifdef RODHEAT_SANITIZED
  GTEST_SKIP() << "the sanitizers cannot start under a data-size limit";
#endif
  std::string blanks;
  for (const char* kind : {" ", "\t", "\n", "\v", "\f", "\r"}) {
    blanks += std::string(std::size_t{4} << 20, kind[0]);
  }
  struct Case {
    std::string input;
    double first, last;
    std::string warning;
  };
  const Case cases[] = {
      {"5 " + blanks + "20 80", 20, 80, ""},
      {"5 20 " + blanks + ",5", 20, 0,
       MessageText("last temperature: no number at a character")},
      {"5 " + blanks, 0, 0, MessageText("first temperature: the input ended")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    RunOptions options;
    options.input = c.input;
    options.limits = {{RLIMIT_DATA, rlim_t{16} << 20}};
    const RunResult run = RunRodheat(options);
    ExpectRun(run, ReferenceRows(5, c.first, c.last), c.warning);
  }
}

// A UTF-8 byte-order mark before the numbers, as Notepad may save it, is
// skipped (elsewhere it is text: number_input_test.cpp).
TEST(ByteOrderMark, Utf8AtTheStartIsSkipped) {
  RunOptions options;
  options.input =
      "\xEF\xBB\xBF"
      "5 0 100\r\n";
  ExpectRun(RunRodheat(options), ReferenceRows(5, 0, 100));
}

// Every argument but --help and --version, near misses of them too.
TEST(Arguments, OthersAreIgnored) {
  RunOptions options;
  options.input = "5 0 100";
  options.args = {"-x",     "7",    "result.txt",  "--hel", "-h",
                  "--HELP", "help", "--version=1", "-v",    "--"};
  ExpectRun(RunRodheat(options), ReferenceRows(5, 0, 100));
}

// --help and --version: their text on standard output, status 0, nothing
// read, nothing on standard error, and an old result file left as it was.
// The first of the two on the command line counts, wherever it stands.
TEST(Arguments, HelpAndVersion) {
  const std::string version = "rodheat " RODHEAT_VERSION
                              "\nCopyright (c) 2026 the rodheat developers\n";
  const std::string usage = "Usage: rodheat [--help | --version]\n";
  const struct {
    std::vector<std::string> args;
    const std::string& starts;
  } cases[] = {
      {{"--help"}, usage},
      {{"--version"}, version},
      {{"-x", "--version", "--help"}, version},
      {{"--help", "--version"}, usage},
      {{"5", "--help"}, usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... (" + std::to_string(c.args.size()) + ")");
    RunOptions options;
    options.input = "5 0 100";
    options.args = c.args;
    options.prepare = SeedOldResult;
    const RunResult run = RunRodheat(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, c.starts.size()), c.starts);
    EXPECT_EQ(run.result.value_or("(none)"), kOldResult);
    if (&c.starts == &usage) {
      for (const char* told : {"standard input", "standard output",
                               "result.txt", "PRINTF_EXPONENT_DIGITS", "\n  0 ",
                               "\n  1 ", "\n  2 ", "rodheat(1)"}) {
        EXPECT_NE(run.out.find(told), std::string::npos) << told;
      }
    } else {
      EXPECT_EQ(Lines(run.out).size(), 3u);
      EXPECT_NE(Lines(run.out).back().find("MIT"), std::string::npos);
    }
  }
}

// Their text that cannot be written: a message and status 2, as for the
// rows; a reader that went away ends the process as it ends a run.
TEST(Arguments, TextThatCannotBeWritten) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    RunOptions full;
    full.args = {argument};
    full.stdoutPath = "/dev/full";
    RunResult run = RunRodheat(full);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "rodheat: cannot write to standard output: No space left on "
              "device\n");
    RunOptions gone;
    gone.args = {argument};
    gone.closedPipe = true;
    for (const bool blocked : {false, true}) {
      SCOPED_TRACE(blocked ? "SIGPIPE blocked" : "");
      if (blocked) gone.blockedSignals = {SIGPIPE};
      run = RunRodheat(gone);
      EXPECT_EQ(run.status, 128 + SIGPIPE);
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
