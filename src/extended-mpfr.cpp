#include <mpfr.h>

#include <cstdint>
#include <cstring>

#include "extended.h"

namespace rodheat {
namespace software {
namespace {

// MPFR against the x87 rules, point by point:
// - Precision: 64 bits with MPFR_RNDN is the x87 significand with round to
//   nearest even; every operation is correctly rounded in both.
// - Exponent range: MPFR's default range (about +-2^30) is wider than
//   x87's (+-16384), but no intermediate comes near either: operands are
//   doubles (below 2^1024, and at least 2^-1074 when not zero) and a is at
//   least 0.00064 and below 2^52, so every intermediate lies within
//   2^-1090 .. 2^1080. Neither path overflows or underflows before the
//   final conversion.
// - Signed zeros: MPFR follows IEEE 754 as x87 does (x - x is +0 under
//   round to nearest, -0 + -0 is -0, a product's sign is the xor).
// - Final conversion: mpfr_get_d rounds once to nearest even, also into
//   the subnormal range, and gives an infinity past the largest double,
//   as the x87 store does.
// - NaN: MPFR keeps no payload, so a NaN result becomes the x87 default
//   NaN, bits 0xFFF8000000000000.
constexpr mpfr_prec_t kPrecision = 64;

double DefaultNaN() {
  const std::uint64_t bits = 0xFFF8000000000000u;
  double nan;
  std::memcpy(&nan, &bits, sizeof nan);
  return nan;
}

double ToDouble(const mpfr_t value) {
  if (mpfr_nan_p(value)) return DefaultNaN();
  return mpfr_get_d(value, MPFR_RNDN);
}

// Working registers, set up once; the program is single-threaded.
struct Registers {
  mpfr_t sigX, sigY;
  Registers() { mpfr_inits2(kPrecision, sigX, sigY, static_cast<mpfr_ptr>(0)); }
  ~Registers() { mpfr_clears(sigX, sigY, static_cast<mpfr_ptr>(0)); }
};

Registers& Work() {
  static Registers registers;
  return registers;
}

}  // namespace

double Coefficient(int sections) {
  Registers& r = Work();
  mpfr_set_si(r.sigX, sections, MPFR_RNDN);        // exact
  mpfr_mul_d(r.sigX, r.sigX, 0.00064, MPFR_RNDN);  // rounded to 64 bits
  mpfr_mul_si(r.sigX, r.sigX, sections, MPFR_RNDN);
  return ToDouble(r.sigX);
}

double StepValue(double left, double mid, double right, double a) {
  Registers& r = Work();
  mpfr_set_d(r.sigY, mid, MPFR_RNDN);            // exact: 53 of 64 bits
  mpfr_mul_2ui(r.sigX, r.sigY, 1, MPFR_RNDN);    // 2 * mid, exact
  mpfr_d_sub(r.sigX, left, r.sigX, MPFR_RNDN);   // left - 2 * mid
  mpfr_add_d(r.sigX, r.sigX, right, MPFR_RNDN);  // + right
  mpfr_mul_d(r.sigX, r.sigX, a, MPFR_RNDN);      // * a
  mpfr_add(r.sigX, r.sigY, r.sigX, MPFR_RNDN);   // mid + ...
  return ToDouble(r.sigX);
}

}  // namespace software
}  // namespace rodheat
