// A plain model of a whole run, written straight from the rules of the
// program's output, for comparing the real program against. It formats with
// the C library's printf instead of the program's formatter, keeps whole
// profiles in vectors, and computes with the tests' own software model of
// the 64-bit-significand arithmetic (soft_extended.h) instead of the
// program's hardware or MPFR paths, so that it expects the same rows on
// every host.
#ifndef RODHEAT_TESTS_REFERENCE_H
#define RODHEAT_TESTS_REFERENCE_H

#include <string>

namespace rodheat_test {

// printf("%.6g") with the exponent widened to `minExponentDigits` digits and
// NaN written without a sign.
std::string ReferenceNumber(double value, int minExponentDigits);

// The 11 rows of a run with `sections` >= 1 and the two end temperatures.
std::string ReferenceRows(int sections, double first, double last,
                          int minExponentDigits = 3);

}  // namespace rodheat_test

#endif
