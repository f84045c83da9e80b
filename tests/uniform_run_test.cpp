#include "src/uniform_run.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "src/extended.h"
#include "src/time_step.h"
#include "tests/bits.h"

namespace {

using rodheat::ElementOf;
using rodheat::InsideRun;
using rodheat::UniformRun;
using rodheat_test::SameBits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// Inside the run the run's value, whatever the array holds there; outside
// it the array's element, right up to both of the run's ends.
TEST(UniformRun, ElementOfReadsTheRunInsideAndTheArrayOutside) {
  const std::vector<double> array = {1, 2, 3, 4, 5, 6};
  struct Case {
    UniformRun run;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {{2, 4, -0.0}, {1, 2, -0.0, -0.0, 5, 6}},
      {{0, 6, kNaN}, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}},
      {{0, 1, 9}, {9, 2, 3, 4, 5, 6}},
      {{5, 6, 9}, {1, 2, 3, 4, 5, 9}},
      {{3, 3, 9}, {1, 2, 3, 4, 5, 6}},  // empty: the array throughout
      {{4, 2, 9}, {1, 2, 3, 4, 5, 6}},  // empty the other way round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.run.begin) + ".." +
                 std::to_string(c.run.end));
    for (int i = 0; i < 6; i++) {
      EXPECT_TRUE(SameBits(ElementOf(array.data(), c.run, i), c.expected[i]))
          << "element " << i;
    }
  }
}

// The inner sections whose old value and both neighbours lie in the run:
// one in from each of the run's ends, and never the first or last section.
TEST(UniformRun, InsideRunIsTheRunLessOneAtEachEndWithinTheInnerSections) {
  struct Case {
    int sections;
    UniformRun held;
    int begin, end;  // expected; begin == end == sections - 1 when none
  };
  const Case cases[] = {
      {10, {0, 9, 1}, 1, 8},   // the program's first profile
      {10, {0, 10, 1}, 1, 9},  // the whole profile: the inner sections
      {10, {3, 7, 1}, 4, 6},   // in the middle
      {10, {5, 10, 1}, 6, 9},  // at the last end
      {10, {3, 6, 1}, 4, 5},   // three elements: one inside
      {10, {3, 5, 1}, 9, 9},   // two: none
      {10, {3, 4, 1}, 9, 9},   // one: none
      {10, {4, 4, 1}, 9, 9},   // empty
      {3, {0, 3, 1}, 1, 2},    // three sections: the middle one
      {3, {0, 2, 1}, 2, 2},    // the first profile of three: none
      {2, {0, 2, 1}, 1, 1},    // two sections have no inner one
      {2, {0, 1, 1}, 1, 1},   {1, {0, 1, 1}, 0, 0}, {1, {0, 0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sections) + " sections, run " +
                 std::to_string(c.held.begin) + ".." +
                 std::to_string(c.held.end));
    const UniformRun inside = InsideRun(c.held, c.sections);
    EXPECT_EQ(inside.begin, c.begin);
    EXPECT_EQ(inside.end, c.end);
    EXPECT_TRUE(SameBits(inside.value, c.held.value));
  }
}

// A profile held as an array and a run whose elements are not stored goes
// through ten of the program's steps (time_step.h), next to the same
// profile stored in full and stepped element by element: every element
// must come out with the same bits, the new run's elements must not have
// been written, and the row handed on must hold every element in order.
class RunSteps : public testing::Test {
 protected:
  static constexpr double kUnstored = 7777.25;  // what no step may read

  // The row as the step hands it on, each repeated value written out.
  struct Row {
    std::vector<double> values;
    void Put(double value) { values.push_back(value); }
    void PutRepeated(double value, int count) {
      ASSERT_GT(count, 0);
      values.insert(values.end(), static_cast<std::size_t>(count), value);
    }
  };

  // Both ways through ten steps; `values` fills the elements outside the
  // run, one after another, round again if there are more.
  static void ExpectSameSteps(int sections, UniformRun run,
                              const std::vector<double>& values, double a) {
    std::vector<double> straight(static_cast<std::size_t>(sections));
    std::vector<double> held(straight.size(), kUnstored);
    std::size_t next = 0;
    for (int i = 0; i < sections; i++) {
      if (run.contains(i)) {
        straight[i] = run.value;
      } else {
        straight[i] = held[i] = values[next++ % values.size()];
      }
    }
    const double first = straight[0];
    const double last = straight[sections - 1];
    for (int step = 1; step <= 10; step++) {
      std::vector<double> stepped(straight.size());
      stepped[0] = first;
      for (int i = 1; i < sections - 1; i++) {
        stepped[i] = rodheat::StepValue(straight[i - 1], straight[i],
                                        straight[i + 1], a);
      }
      stepped[sections - 1] = last;
      straight = stepped;

      std::vector<double> into(held.size(), kUnstored);
      Row row;
      run = rodheat::Step(held.data(), run, into.data(), sections, first, last,
                          a, row);
      held = into;
      for (int i = run.begin; i < run.end; i++) {
        ASSERT_TRUE(SameBits(held[i], kUnstored))
            << "step " << step << ": element " << i << " of the run written";
      }
      // One section is written twice in a step row, as the first end and
      // as the last.
      ASSERT_EQ(row.values.size(), sections == 1 ? 2u : straight.size());
      for (int i = 0; i < sections; i++) {
        ASSERT_TRUE(SameBits(ElementOf(held.data(), run, i), straight[i]))
            << "step " << step << ", element " << i << ": "
            << ElementOf(held.data(), run, i) << " for " << straight[i];
        ASSERT_TRUE(SameBits(row.values[i], straight[i]))
            << "step " << step << ", element " << i
            << " of the row: " << row.values[i] << " for " << straight[i];
      }
      ASSERT_TRUE(SameBits(row.values.back(), last)) << "step " << step;
    }
  }
};

TEST_F(RunSteps, MatchTheStraightStepsElementByElement) {
  struct Case {
    int sections;
    UniformRun run;
    std::vector<double> values;  // the elements outside the run
    double a;
  };
  const double aOf12 = rodheat::Coefficient(12);
  const Case cases[] = {
      // The program's first profile: T1 but at the last end.
      {12, {0, 11, 20.5}, {80}, aOf12},
      {12, {0, 11, 20.5}, {80}, 0.25},
      {40, {0, 39, 20.5}, {80}, 0.5},
      {3, {0, 2, 20.5}, {80}, 0.25},
      {2, {0, 1, 20.5}, {80}, 0.25},
      {1, {0, 0, 20.5}, {80}, 0.25},
      // A run that shrinks from the front, then from both ends: its value
      // is not the first end's.
      {12, {2, 10, 5}, {1, 9}, 0.25},
      {12, {1, 12, 5}, {1}, 0.25},  // at the last end, the last included
      {12, {0, 12, 5}, {}, 0.25},   // the whole profile
      {12, {0, 12, 5}, {}, aOf12},
      {12, {5, 8, 5}, {1, 2, 3}, 0.25},  // three elements: one step left
      {12, {5, 7, 5}, {1, 2, 3}, 0.25},  // two: none at once
      {12, {11, 12, 5}, {1, 2}, 0.25},
      {4, {0, 4, 5}, {}, 0.25},
      {3, {0, 3, 5}, {}, 0.25},
      {2, {0, 2, 5}, {}, 0.25},
      {1, {0, 1, 5}, {}, 0.25},
      // Runs of values that are fixed points or not, and ends that differ
      // from them only in the sign of zero or a NaN's bits.
      {12, {0, 11, -0.0}, {0.0}, 0.25},
      {12, {0, 11, 0.0}, {-0.0}, aOf12},
      {12, {1, 11, -0.0}, {0.0, -0.0}, 0.25},
      {12, {0, 11, kNaN}, {1}, 0.25},
      {12, {1, 11, kNaN}, {-kNaN, 2}, 0.25},
      {12, {0, 11, kInf}, {-kInf}, 0.25},  // inf - 2 inf: NaN
      {12, {0, 11, -kInf}, {kInf}, aOf12},
      {12, {0, 11, 1e308}, {-1e308}, aOf12},  // overflows next to the run
      {12, {0, 11, kTiny}, {-kTiny}, 0.25},
      {12, {3, 9, 1e-310}, {-1e-315, 4}, aOf12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sections) + " sections, run " +
                 std::to_string(c.run.begin) + ".." +
                 std::to_string(c.run.end) + " of " +
                 std::to_string(c.run.value) + ", a = " + std::to_string(c.a));
    ExpectSameSteps(c.sections, c.run, c.values, c.a);
  }
}

}  // namespace
