// Long stretches of one value in a profile, so that a step can compute,
// store and print them once instead of element by element.
//
// A profile with a run is held as its array and the run: the elements
// inside the run need not be stored in the array at all (a run of ten
// million sections then costs no memory), every element outside it is.
// Reads go through ElementOf, which knows the difference.
#ifndef RODHEAT_UNIFORM_RUN_H
#define RODHEAT_UNIFORM_RUN_H

#include <cstdint>
#include <cstring>

namespace rodheat {

// Elements [begin, end) of a profile all hold `value`, bit for bit. An
// empty run (begin >= end) says nothing.
struct UniformRun {
  int begin = 0;
  int end = 0;
  double value = 0;

  bool empty() const { return begin >= end; }
  bool contains(int i) const { return i >= begin && i < end; }
};

// Equal bits: -0 and +0 differ, and a NaN equals a NaN with its own bits.
// Equal bits in give equal bits out of any computation, and equal text.
inline bool SameBits(double x, double y) {
  std::uint64_t bitsX, bitsY;
  std::memcpy(&bitsX, &x, sizeof x);
  std::memcpy(&bitsY, &y, sizeof y);
  return bitsX == bitsY;
}

// Element `i` of the profile held as `profile` and `run`: the run's value
// inside the run, whatever the array holds there, and the array's element
// outside it.
inline double ElementOf(const double* profile, const UniformRun& run, int i) {
  return run.contains(i) ? run.value : profile[i];
}

// The inner sections of a profile of `sections` elements (those other than
// the first and the last) whose old value and both old neighbours lie in
// `held`, a run of the old profile: one step gives them all one new value.
// Returned with held's value, for the caller to step; an empty run at the
// last end, [sections - 1, sections - 1), when there are none, so that the
// elements before and after it are the inner sections in full.
inline UniformRun InsideRun(const UniformRun& held, int sections) {
  const int begin = held.begin + 1 > 1 ? held.begin + 1 : 1;
  const int end = held.end - 1 < sections - 1 ? held.end - 1 : sections - 1;
  if (begin >= end) return {sections - 1, sections - 1, held.value};
  return {begin, end, held.value};
}

// `run` grown to the front over the stored elements just before it that
// hold its value, so that a run which the step keeps equal to the first
// end's value does not shrink from the front step by step. Precondition:
// the elements before `run` are stored in `profile`.
inline UniformRun GrowFront(const double* profile, UniformRun run) {
  if (run.empty()) return run;
  while (run.begin > 0 && SameBits(profile[run.begin - 1], run.value)) {
    --run.begin;
  }
  return run;
}

}  // namespace rodheat

#endif
