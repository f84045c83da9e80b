#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rodheat {

int FormatNumber(double value, int minExponentDigits, char* out) {
  // 1. NaN carries no sign in a row, whatever its sign bit.
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }

  // 2. to_chars in general form with precision 6 is specified to give what
  //    printf("%.6g") gives in the C locale: digits correctly rounded from
  //    the exact binary value with ties to even, the switch to exponent form
  //    decided on the rounded exponent, trailing zeros and a bare decimal
  //    point dropped, "-0", "inf" and "-inf". Its exponent has at least two
  //    digits.
  char* const end = out + kMaxNumberLength;
  char* const last =
      std::to_chars(out, end, value, std::chars_format::general, 6).ptr;
  const int length = static_cast<int>(last - out);

  // 3. Widen a two-digit exponent to `minExponentDigits` with leading zeros.
  //    A double's decimal exponent lies within -324..308, so at most three
  //    digits follow the sign and a single zero of padding is ever needed.
  const char* const e = static_cast<const char*>(std::memchr(out, 'e', length));
  if (e == nullptr) return length;
  char* const digits = out + (e - out) + 2;  // past "e" and the sign
  const int digitCount = static_cast<int>(last - digits);
  if (digitCount >= minExponentDigits) return length;
  const int pad = minExponentDigits - digitCount;
  std::memmove(digits + pad, digits, digitCount);
  std::memset(digits, '0', pad);
  return length + pad;
}

int ExponentDigitsFromEnvironment() {
  const char* setting = std::getenv("PRINTF_EXPONENT_DIGITS");
  if (setting != nullptr && setting[0] >= '0' && setting[0] <= '2') return 2;
  return 3;
}

}  // namespace rodheat
