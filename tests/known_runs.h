// Runs whose rows are known from outside the program, in one place for
// every test that needs them: the published runs written out in full, and
// the runs whose first step lands next to a rounding boundary of the sixth
// digit, where only 64-bit intermediates rounded once give the published
// text.
#ifndef RODHEAT_TESTS_KNOWN_RUNS_H
#define RODHEAT_TESTS_KNOWN_RUNS_H

#include <ostream>
#include <string>
#include <vector>

namespace rodheat_test {

struct KnownRun {
  const char* name;
  const char* input;  // as typed
  int sections;
  double first, last;
  // The 11 rows, each value followed by a space in the program's text.
  std::vector<std::string> rows;
};

// The rows as the program writes them: every value followed by one space,
// every row by a newline.
inline std::string RowsText(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + " \n";
  return text;
}

inline const std::vector<KnownRun>& KnownRuns() {
  static const std::vector<KnownRun> runs = {
      {"FiveSections",
       "5\n0 100\n",
       5,
       0,
       100,
       {"0 0 0 0 100", "0 0 0 1.6 100", "0 0 0.0256 3.1488 100",
        "0 0.0004096 0.0751616 4.64845 100", "0 0.00159908 0.147138 6.1009 100",
        "0 0.00390212 0.24007 7.50803 100", "0 0.00761837 0.352578 8.87161 100",
        "0 0.0130158 0.483363 10.1934 100", "0 0.0203331 0.631198 11.4749 100",
        "0 0.0297816 0.794923 12.7178 100",
        "0 0.0415474 0.973447 13.9236 100"}},
      {"TenSections",
       "10\n0 100\n",
       10,
       0,
       100,
       {"0 0 0 0 0 0 0 0 0 100", "0 0 0 0 0 0 0 0 6.4 100",
        "0 0 0 0 0 0 0 0.4096 11.9808 100",
        "0 0 0 0 0 0 0.0262144 1.12394 16.8735 100",
        "0 0 0 0 0 0.00167772 0.0947913 2.06166 21.1856 100",
        "0 0 0 0 0.000107374 0.00752961 0.214711 3.15971 25.0058 100",
        "0 0 0 6.87195e-006 0.000575526 0.0203142 0.389932 4.36938 28.4073 "
        "100",
        "0 0 4.39805e-007 4.2826e-005 0.00180241 0.0427065 0.620961 5.65312 "
        "31.4508 100",
        "0 2.81475e-008 3.12437e-006 0.000152727 0.00430766 0.0770969 "
        "0.906011 6.98211 34.1869 100",
        "0 2.24504e-007 1.25008e-005 0.000409067 0.00870025 0.125489 1.24183 "
        "8.33435 36.6578 100",
        "0 9.95816e-007 3.70953e-005 0.000914323 0.0156441 0.18946 1.62431 "
        "9.69313 38.899 100"}},
      {"ThreeSections",
       "3 20 80",
       3,
       20,
       80,
       {"20 20 80", "20 20.3456 80", "20 20.6872 80", "20 21.0249 80",
        "20 21.3587 80", "20 21.6886 80", "20 22.0148 80", "20 22.3372 80",
        "20 22.6559 80", "20 22.9709 80", "20 23.2822 80"}},
      // One section: the first row holds one value, every step row two.
      {"OneSection",
       "1 7 50",
       1,
       7,
       50,
       {"50", "50 50", "50 50", "50 50", "50 50", "50 50", "50 50", "50 50",
        "50 50", "50 50", "50 50"}},
      {"TwoSections", "2\n20\n80\n", 2, 20, 80,
       std::vector<std::string>(11, "20 80")},
      {"EqualEnds", "4 -3.5 -3.5", 4, -3.5, -3.5,
       std::vector<std::string>(11, "-3.5 -3.5 -3.5 -3.5")},
  };
  return runs;
}

// Element `element` of row 1, next to the last end, is printed `text`;
// rounding every operation to double instead would print
// `perOperationDouble`.
struct PrecisionRun {
  const char* name;
  const char* input;
  int sections;
  double first, last;
  int element;
  const char* text;
  const char* perOperationDouble;
};

// How a test framework shows a run: as it is typed.
inline void PrintTo(const KnownRun& run, std::ostream* os) { *os << run.input; }
inline void PrintTo(const PrecisionRun& run, std::ostream* os) {
  *os << run.input;
}

inline constexpr PrecisionRun kPrecisionRuns[] = {
    {"DoubleRoundingUp", "40 -590.727 972.273", 40, -590.727, 972.273, 38,
     "1009.79", "1009.78"},
    {"DoubleRoundingDown", "40 778.495 -958.38", 40, 778.495, -958.38, 38,
     "-1000.07", "-1000.06"},
    {"DoubleRoundingFortyFive", "45 10.503 -886.872", 45, 10.503, -886.872, 43,
     "-1152.49", "-1152.5"},
};

}  // namespace rodheat_test

#endif
