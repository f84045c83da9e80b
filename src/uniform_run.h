// Long stretches of one value in a profile, so that a step can compute,
// store and print them once instead of element by element.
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
};

// Equal bits: -0 and +0 differ, and a NaN equals a NaN with its own bits.
// Equal bits in give equal bits out of any computation, and equal text.
inline bool SameBits(double x, double y) {
  std::uint64_t bitsX, bitsY;
  std::memcpy(&bitsX, &x, sizeof x);
  std::memcpy(&bitsY, &y, sizeof y);
  return bitsX == bitsY;
}

// Writes `run` into `profile`, skipping the elements that `held`, a run the
// profile is known to hold already, covers with the same bits.
// Precondition: `held` is true of `profile`, and `run` lies within it.
inline void StoreRun(double* profile, const UniformRun& held,
                     const UniformRun& run) {
  int skipBegin = run.end, skipEnd = run.end;  // nothing to skip
  if (!held.empty() && SameBits(held.value, run.value)) {
    skipBegin = held.begin > run.begin ? held.begin : run.begin;
    skipEnd = held.end < run.end ? held.end : run.end;
    if (skipBegin >= skipEnd) skipBegin = skipEnd = run.end;
  }
  for (int i = run.begin; i < skipBegin; i++) profile[i] = run.value;
  for (int i = skipEnd; i < run.end; i++) profile[i] = run.value;
}

}  // namespace rodheat

#endif
