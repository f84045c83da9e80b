// One time step of the explicit scheme, on profiles held as an array and a
// run of one value (uniform_run.h): the step SetTemperature takes, and the
// one its tests drive.
#ifndef RODHEAT_TIME_STEP_H
#define RODHEAT_TIME_STEP_H

#include "extended.h"
#include "uniform_run.h"

namespace rodheat {

// The profile after one step of the old one (`old` and `oldRun`, of
// `sections` elements) goes into `next`: both ends imposed afresh, `first`
// and `last`, and every inner element computed from the old profile alone
// with the coefficient `a`. The old run gives a run in the new profile,
// computed once and not stored; every other element of `next` is stored.
// Returns the new run, which is empty when the old one is.
//
// The new row goes to `row` in order, as the elements are computed:
// row.Put(value) for each element outside the new run and
// row.PutRepeated(value, count) for the run.
//
// Precondition: sections >= 1, and `old` holds every element outside
// `oldRun`.
template <typename Row>
UniformRun Step(const double* old, const UniformRun& oldRun, double* next,
                int sections, double first, double last, double a, Row& row) {
  next[0] = first;
  next[sections - 1] = last;
  row.Put(next[0]);
  // The inner sections whose old value and both old neighbours lie in the
  // old run all get one new value.
  UniformRun run = InsideRun(oldRun, sections);
  if (!run.empty()) {
    run.value = StepValue(oldRun.value, oldRun.value, oldRun.value, a);
  }
  const auto stepped = [&](int i) {
    return StepValue(ElementOf(old, oldRun, i - 1), ElementOf(old, oldRun, i),
                     ElementOf(old, oldRun, i + 1), a);
  };
  for (int i = 1; i < run.begin; i++) {
    next[i] = stepped(i);
    row.Put(next[i]);
  }
  if (!run.empty()) row.PutRepeated(run.value, run.end - run.begin);
  for (int i = run.end; i < sections - 1; i++) {
    next[i] = stepped(i);
    row.Put(next[i]);
  }
  row.Put(next[sections - 1]);
  return run;
}

}  // namespace rodheat

#endif
