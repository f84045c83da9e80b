// Long stretches of one value in a profile, so that a step can compute,
// store and print them once instead of element by element.
//
// A profile with a run is held as its array and the run: the elements
// inside the run need not be stored in the array at all (a run of ten
// million sections then costs no memory), every element outside it is.
// Reads go through ElementOf, which knows the difference.
#ifndef RODHEAT_UNIFORM_RUN_H
#define RODHEAT_UNIFORM_RUN_H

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

}  // namespace rodheat

#endif
