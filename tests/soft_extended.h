// A small software model of the arithmetic the program's rows follow: a
// 64-bit significand with round to nearest even, an exponent wide enough
// for every intermediate, and one rounding to double when a result is
// stored. The tests' reference model computes with it, so that the rows it
// expects are the same on every host, whatever the host's long double is
// (x87 extended, binary128, or just double). It uses integers only: no
// host floating-point operation touches a value, so no excess precision,
// contraction or rounding mode can change a result.
//
// It is written to be checked by reading, not to be fast: one operation at
// a time, each in numbered steps, with the reason every width suffices.
#ifndef RODHEAT_TESTS_SOFT_EXTENDED_H
#define RODHEAT_TESTS_SOFT_EXTENDED_H

#include <cstdint>

namespace rodheat_test {
namespace soft {

// A number with a 64-bit significand.
struct Extended {
  enum class Class { kZero, kFinite, kInfinity, kNaN };
  Class cls;
  // Set for negative numbers, zeros and infinities included; a NaN's sign
  // carries no meaning.
  bool sign;
  // kFinite: bit 63 set (always normalised: no intermediate comes near the
  // bottom of the exponent range, see Exponent range in soft_extended.cpp);
  // otherwise 0.
  std::uint64_t sig;
  // kFinite: the value is sig * 2^(exp - 63), so that exp is the exponent
  // of the leading bit, as in 2^exp <= |value| < 2^(exp + 1); otherwise 0.
  std::int32_t exp;
};

inline bool operator==(const Extended& x, const Extended& y) {
  return x.cls == y.cls && x.sign == y.sign && x.sig == y.sig && x.exp == y.exp;
}
inline bool operator!=(const Extended& x, const Extended& y) {
  return !(x == y);
}

// Precondition: bit 63 of sig is set.
inline Extended Finite(bool sign, std::uint64_t sig, std::int32_t exp) {
  return {Extended::Class::kFinite, sign, sig, exp};
}
inline Extended Zero(bool sign) { return {Extended::Class::kZero, sign, 0, 0}; }
inline Extended Infinity(bool sign) {
  return {Extended::Class::kInfinity, sign, 0, 0};
}
inline Extended NaN() { return {Extended::Class::kNaN, true, 0, 0}; }

// Exact conversions.
Extended FromDouble(double x);
Extended FromInt(int n);

// x + y, x - y and x * y rounded to 64 bits, to nearest even, as IEEE 754
// says for every class: x + (-x) is +0, -0 + -0 is -0, inf - inf and
// 0 * inf are NaN, a NaN operand gives NaN.
// Precondition: finite operands have exponents within +-2^20, so that no
// exponent arithmetic here overflows an int32 (the program's own values
// stay within -2148 .. 2050).
Extended Add(Extended x, Extended y);
Extended Subtract(Extended x, Extended y);
Extended Multiply(Extended x, Extended y);

// x rounded to double, to nearest even at the double's precision: 53 bits
// for normal results, fewer for subnormal ones; past the largest double,
// an infinity. Every NaN becomes the x87 default NaN, bits
// 0xFFF8000000000000, as both of the program's arithmetic paths give it.
double ToDouble(Extended x);

// The program's two computations, every intermediate an Extended:
// sections * 0.00064 * sections, left to right, with 0.00064 the double
// nearest to it;
double Coefficient(int sections);
// mid + ((left - 2 * mid) + right) * a.
double StepValue(double left, double mid, double right, double a);

}  // namespace soft
}  // namespace rodheat_test

#endif
