// A plain model of a whole run, written straight from the rules of the
// program's output, for comparing the real program against. It formats with
// the C library's printf instead of the program's formatter and keeps whole
// profiles in vectors.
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
