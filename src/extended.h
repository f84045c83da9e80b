// The two computations of a time step, carried out with a 64-bit
// significand and round to nearest even, and rounded to double exactly once,
// when the result is returned.
//
// Two paths give the same bits:
// - hardware: long double where it is the x87 80-bit format (x86 and x86-64
//   with GCC or Clang);
// - software: GNU MPFR at a precision of 64 bits, on every other platform,
//   or everywhere when built with RODHEAT_SOFT_EXTENDED.
#ifndef RODHEAT_EXTENDED_H
#define RODHEAT_EXTENDED_H

#include <limits>

namespace rodheat {

// long double is the x87 extended format: a 64-bit significand and a 15-bit
// exponent.
constexpr bool kHardwareExtended =
    std::numeric_limits<long double>::digits == 64 &&
    std::numeric_limits<long double>::max_exponent == 16384 &&
    std::numeric_limits<long double>::min_exponent == -16381;

#ifdef RODHEAT_SOFT_EXTENDED
constexpr bool kSoftExtended = true;
#else
constexpr bool kSoftExtended = !kHardwareExtended;
#endif

// Puts the floating-point unit in its default state: round to nearest even
// and every exception masked, so that overflow gives infinities and invalid
// operations NaNs; on x87, also a 64-bit significand for long double.
void InitFloatingPoint();

namespace hardware {

// sections * 0.00064 * sections, left to right, where 0.00064 is the double
// nearest to it. The product of two ints and a double is below 2^62 * 2^-10,
// so it never leaves the double range; only its last bits depend on the
// width of the intermediates.
inline double Coefficient(int sections) {
  const long double sigS = sections;
  return static_cast<double>(sigS * static_cast<long double>(0.00064) * sigS);
}

// The new value of an inner section from its old value `mid` and its old
// neighbours: mid + ((left - 2 * mid) + right) * a.
// With a 15-bit exponent neither 2 * mid nor the bracket can overflow for
// finite doubles, so a result that fits a double comes out finite.
inline double StepValue(double left, double mid, double right, double a) {
  const long double sigMid = mid;
  const long double bracket = (left - 2 * sigMid) + right;
  return static_cast<double>(sigMid + bracket * static_cast<long double>(a));
}

}  // namespace hardware

#ifdef RODHEAT_HAVE_MPFR
namespace software {

// The same functions on MPFR, bit for bit the same results as the x87
// path: every NaN result is the x87 default NaN (negative, quiet), which is
// also the only NaN the program's own arithmetic can produce.
double Coefficient(int sections);
double StepValue(double left, double mid, double right, double a);

}  // namespace software
#endif

inline double Coefficient(int sections) {
  if constexpr (kSoftExtended) {
#ifdef RODHEAT_HAVE_MPFR
    return software::Coefficient(sections);
#endif
  }
  return hardware::Coefficient(sections);
}

inline double StepValue(double left, double mid, double right, double a) {
  if constexpr (kSoftExtended) {
#ifdef RODHEAT_HAVE_MPFR
    return software::StepValue(left, mid, right, a);
#endif
  }
  return hardware::StepValue(left, mid, right, a);
}

#ifndef RODHEAT_HAVE_MPFR
static_assert(!kSoftExtended,
              "long double is not the x87 80-bit format here: build with "
              "GNU MPFR (libmpfr-dev) for the software path");
#endif

}  // namespace rodheat

#endif
