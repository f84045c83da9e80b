// The two computations of a time step, carried out with a 64-bit
// significand and the wide exponent range of the x87 extended format, and
// rounded to double exactly once, when the result is returned.
#ifndef RODHEAT_EXTENDED_H
#define RODHEAT_EXTENDED_H

#include <cfenv>
#include <limits>

namespace rodheat {

// The rows depend on intermediates of exactly this format: rounding each
// operation to 53 bits, or keeping 113, changes printed digits.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "rodheat needs long double to be the x87 80-bit format");

// Puts the floating-point unit in its default state: round to nearest even,
// every exception masked (so overflow gives infinities and invalid
// operations NaNs), and on x87 a 64-bit significand for long double.
inline void InitFloatingPoint() { std::fesetenv(FE_DFL_ENV); }

// The scheme coefficient for `sections` sections: sections * 0.00064 *
// sections, left to right, where 0.00064 is the double nearest to it.
// The product of two ints and a double is below 2^62 * 2^-10, so it never
// leaves the double range; only its last bits depend on the width.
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

}  // namespace rodheat

#endif
