// The text form of one temperature in a result row.
#ifndef RODHEAT_NUMBER_FORMAT_H
#define RODHEAT_NUMBER_FORMAT_H

namespace rodheat {

// Enough room for the longest text FormatNumber writes ("-1.23457e-308" is
// 13 characters), with space to spare.
constexpr int kMaxNumberLength = 24;

// Writes `value` into `out` in general notation with 6 significant digits,
// the way printf's "%.6g" does, except that the exponent has at least
// `minExponentDigits` digits (2 or 3) and every NaN is written "nan".
// Returns the number of characters written; no terminating NUL is added.
// Precondition: `out` has room for kMaxNumberLength characters.
int FormatNumber(double value, int minExponentDigits, char* out);

// The minimum exponent width chosen by the PRINTF_EXPONENT_DIGITS
// environment variable: 2 when it is set and starts with '0', '1' or '2',
// otherwise 3. The only place the variable is read: main calls it once and
// hands the width to the rows and the warnings.
int ExponentDigitsFromEnvironment();

}  // namespace rodheat

#endif
