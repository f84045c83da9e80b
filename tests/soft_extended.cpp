#include "tests/soft_extended.h"

#include <cstdint>
#include <cstring>

#include "tests/bits.h"

// Exponent range. The x87 format has a 15-bit exponent: normal numbers from
// 2^-16382 to below 2^16384. The model keeps the exponent as an int32 with
// no bounds at all, which is the same thing for the program's values:
// - operands are doubles, so nonzero ones lie in 2^-1074 .. below 2^1024;
// - |2 * mid| < 2^1025, |left - 2 * mid| <= 3 * DBL_MAX and
//   |bracket| <= 4 * DBL_MAX < 2^1026 (rounding to 64 bits cannot carry
//   past 2^1026: 4 * DBL_MAX is itself a 64-bit value);
// - a nonzero sum of doubles is a multiple of 2^-1074, and stays one when
//   rounded to 64 bits, so a nonzero bracket is at least 2^-1074;
// - hence 2^-2148 <= |bracket * a| < 2^2050 and |mid + bracket * a| <
//   2^2051; the coefficient is below 2^31 * 2^-10 * 2^31 = 2^52.
// Every intermediate is thus a normal x87 number: neither the hardware nor
// the model overflows or underflows before the final rounding to double,
// and a finite significand here is always normalised.

namespace rodheat_test {
namespace soft {
namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// A 128-bit significand in two halves, hi first. Where it holds an
// intermediate result, the value is sig * 2^(exp - 127).
struct Wide {
  std::uint64_t hi, lo;
};

// Precondition: none. The number of zero bits above the highest set one;
// 64 for 0.
int LeadingZeros64(std::uint64_t x) {
  int count = 0;
  for (std::uint64_t bit = kTopBit; bit != 0 && (x & bit) == 0; bit >>= 1) {
    ++count;
  }
  return count;
}

// Precondition: x is not 0. The number of zero bits above the highest set
// one, 0 .. 127.
int LeadingZeros128(Wide x) {
  return x.hi != 0 ? LeadingZeros64(x.hi) : 64 + LeadingZeros64(x.lo);
}

// Precondition: 0 <= count <= 127, and the top `count` bits of x are 0.
Wide ShiftLeft128(Wide x, int count) {
  if (count == 0) return x;
  if (count >= 64) return {x.lo << (count - 64), 0};
  return {(x.hi << count) | (x.lo >> (64 - count)), x.lo << count};
}

// Precondition: count >= 0. x shifted right by `count`, with every bit
// shifted out ORed into bit 0 of the result ("jamming"): the result's
// bits above bit 0 are those of the exact quotient x / 2^count truncated,
// and bit 0 is set whenever the exact quotient is not an integer or its
// lowest bit is set. Rounding at bit 1 or above then sees the same round
// bit and the same sticky bit as it would on the exact quotient.
Wide ShiftRightJam128(Wide x, int count) {
  if (count == 0) return x;
  if (count >= 128) return {0, (x.hi | x.lo) != 0 ? 1u : 0u};
  Wide z;
  std::uint64_t lost;
  if (count >= 64) {
    const int c = count - 64;
    z = {0, c == 0 ? x.hi : x.hi >> c};
    lost = x.lo | (c == 0 ? 0 : x.hi << (64 - c));
  } else {
    z = {x.hi >> count, (x.lo >> count) | (x.hi << (64 - count))};
    lost = x.lo << (64 - count);
  }
  if (lost != 0) z.lo |= 1;
  return z;
}

// Precondition: none. x + y modulo 2^128; *carry tells whether the true
// sum reached 2^128.
Wide Add128(Wide x, Wide y, bool* carry) {
  const std::uint64_t lo = x.lo + y.lo;
  const std::uint64_t lowCarry = lo < x.lo ? 1 : 0;
  const std::uint64_t hi = x.hi + y.hi + lowCarry;
  // hi wrapped if it came out below x.hi, or equal to it with y.hi +
  // lowCarry being 2^64 (y.hi all ones and a carry from below).
  *carry = hi < x.hi || (hi == x.hi && lowCarry != 0);
  return {hi, lo};
}

// Precondition: x >= y. x - y.
Wide Subtract128(Wide x, Wide y) {
  const std::uint64_t borrow = x.lo < y.lo ? 1 : 0;
  return {x.hi - y.hi - borrow, x.lo - y.lo};
}

// Precondition: none. The exact 128-bit product x * y, from 32-bit halves
// (no 128-bit integer type on every compiler the tests build with).
Wide Multiply64To128(std::uint64_t x, std::uint64_t y) {
  const std::uint64_t mask = 0xFFFFFFFFu;
  const std::uint64_t x0 = x & mask, x1 = x >> 32;
  const std::uint64_t y0 = y & mask, y1 = y >> 32;
  // Step 1: four partial products, each of two 32-bit halves, so each is
  // at most (2^32 - 1)^2 < 2^64: no wrap.
  const std::uint64_t p00 = x0 * y0;
  const std::uint64_t p01 = x0 * y1;
  const std::uint64_t p10 = x1 * y0;
  const std::uint64_t p11 = x1 * y1;
  // Step 2: the column of weight 2^32: three terms below 2^32 each, so
  // their sum is below 3 * 2^32 < 2^64: no wrap.
  const std::uint64_t middle = (p00 >> 32) + (p01 & mask) + (p10 & mask);
  // Step 3: x * y = p11 * 2^64 + (p01 + p10) * 2^32 + p00. The low half is
  // the middle column's low 32 bits over p00's; everything else, including
  // the middle column's carry, goes into the high half, which cannot wrap
  // because x * y < 2^128.
  const std::uint64_t lo = (middle << 32) | (p00 & mask);
  const std::uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
  return {hi, lo};
}

// Precondition: bit 127 of sig is set (sig.hi >= 2^63), and sig holds the
// exact value sig * 2^(exp - 127), or bits truncated from it with any
// nonzero remainder jammed into bit 0. Rounds it to a 64-bit significand,
// to nearest, ties to even.
Extended RoundTo64(bool sign, std::int32_t exp, Wide sig) {
  // Step 1: the kept bits are sig.hi; the value is sig.hi * 2^(exp - 63)
  // plus the fraction sig.lo / 2^64 of its last unit. The round bit is
  // that fraction's first bit (one half), the sticky bit whether any of the
  // other 63 is set (it lies strictly between 0 and 1/2 of a unit).
  const bool roundBit = (sig.lo & kTopBit) != 0;
  const bool stickyBit = (sig.lo & ~kTopBit) != 0;
  std::uint64_t sigZ = sig.hi;
  std::int32_t expZ = exp;
  // Step 2: above a half, up; a half exactly, up only to an even result.
  if (roundBit && (stickyBit || (sigZ & 1) != 0)) {
    ++sigZ;
    // Step 3: all ones plus one is 2^64: the value is 2^(exp + 1), whose
    // significand is the top bit alone.
    if (sigZ == 0) {
      sigZ = kTopBit;
      ++expZ;
    }
  }
  return Finite(sign, sigZ, expZ);
}

}  // namespace

Extended FromDouble(double x) {
  const std::uint64_t bits = Bits(x);
  const bool sign = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) return fraction != 0 ? NaN() : Infinity(sign);
  if (field == 0 && fraction == 0) return Zero(sign);
  // A normal double is (2^52 + fraction) * 2^(field - 1075); a subnormal
  // one fraction * 2^-1074, which is fraction * 2^(1 - 1075).
  std::uint64_t sig =
      field != 0 ? fraction | (std::uint64_t{1} << 52) : fraction;
  const std::int32_t lowExp = (field != 0 ? field : 1) - 1075;
  // Normalise: move the leading bit to bit 63. sig < 2^53, so shift >= 11;
  // the value is sig * 2^lowExp = (sig << shift) * 2^(lowExp - shift), and
  // the leading bit's exponent is lowExp - shift + 63.
  const int shift = LeadingZeros64(sig);
  sig <<= shift;
  return Finite(sign, sig, lowExp - shift + 63);
}

Extended FromInt(int n) {
  if (n == 0) return Zero(false);
  const bool sign = n < 0;
  // The magnitude in 64 bits: |INT_MIN| = 2^31 fits, and negating in
  // unsigned arithmetic has no overflow.
  std::uint64_t sig = static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
  if (sign) sig = 0 - sig;
  const int shift = LeadingZeros64(sig);
  return Finite(sign, sig << shift, 63 - shift);
}

Extended Add(Extended x, Extended y) {
  using C = Extended::Class;
  // Step 1: the special classes, as IEEE 754 has them.
  if (x.cls == C::kNaN || y.cls == C::kNaN) return NaN();
  if (x.cls == C::kInfinity) {
    if (y.cls == C::kInfinity && y.sign != x.sign) return NaN();  // inf - inf
    return x;
  }
  if (y.cls == C::kInfinity) return y;
  if (x.cls == C::kZero && y.cls == C::kZero) {
    // -0 + -0 is -0; every other sum of zeros, +0 (round to nearest).
    return Zero(x.sign && y.sign);
  }
  if (x.cls == C::kZero) return y;  // exact: y has 64 bits already
  if (y.cls == C::kZero) return x;

  // Step 2: name the larger magnitude A and the smaller B, so |A| >= |B|.
  // The result takes A's sign (or is +0, below).
  Extended a = x, b = y;
  if (b.exp > a.exp || (b.exp == a.exp && b.sig > a.sig)) {
    a = y;
    b = x;
  }
  const bool signZ = a.sign;
  std::int32_t expZ = a.exp;

  // Step 3: line both up in 128 bits with weight 2^(expA - 127) at bit 0:
  // sigA fills the high half exactly, sigB is shifted right by
  // d = expA - expB >= 0 and jammed. 64 bits below sigA's last bit leave
  // room for the round bit and everything beneath it; the jammed bit 0
  // stands in for whatever fell off.
  const Wide sigA = {a.sig, 0};
  const Wide sigB = ShiftRightJam128({b.sig, 0}, expZ - b.exp);

  Wide sigZ;
  if (a.sign == b.sign) {
    // Step 4a: same signs, add. sigA + sigB < 2^129; a carry out means the
    // sum is at least 2^128: shift it right by one, jamming the bit shifted
    // out, and the leading bit is again bit 127 with the exponent one up.
    // sigA's low half is 0, so the jammed bit of sigB is bit 0 of the sum
    // too: the sum is the exact one truncated, remainder jammed, as
    // RoundTo64 requires.
    bool carry;
    sigZ = Add128(sigA, sigB, &carry);
    if (carry) {
      sigZ = ShiftRightJam128(sigZ, 1);
      sigZ.hi |= kTopBit;
      ++expZ;
    }
  } else {
    // Step 4b: opposite signs, subtract; |A| >= |B|, so sigA >= sigB and
    // the difference is >= 0.
    sigZ = Subtract128(sigA, sigB);
    // x + (-x) is +0 under round to nearest. (Only an exact difference is
    // 0: if bits were jammed, bit 0 of the difference is set, see 4c.)
    if (sigZ.hi == 0 && sigZ.lo == 0) return Zero(false);
    // Step 4c: normalise: shift left until bit 127 is set.
    // - d <= 1: sigB lost nothing (64 bits shifted by at most one fit in
    //   128), the difference is exact and any shift keeps it exact.
    // - d >= 2: sigB < 2^126 while sigA >= 2^127, so the difference is
    //   above 2^126 and the shift is at most one. If bits were jammed,
    //   sigB is odd and sigA's low half 0, so the difference is odd: it is
    //   the exact difference truncated with its nonzero remainder jammed,
    //   and one place left the jam sits at bit 1, still 62 places below
    //   the round bit, where it only feeds the sticky bit.
    const int shift = LeadingZeros128(sigZ);
    sigZ = ShiftLeft128(sigZ, shift);
    expZ -= shift;
  }
  // Step 5: round to 64 bits.
  return RoundTo64(signZ, expZ, sigZ);
}

Extended Subtract(Extended x, Extended y) {
  y.sign = !y.sign;  // exact, NaN included (its sign is not looked at)
  return Add(x, y);
}

Extended Multiply(Extended x, Extended y) {
  using C = Extended::Class;
  const bool signZ = x.sign != y.sign;
  // Step 1: the special classes.
  if (x.cls == C::kNaN || y.cls == C::kNaN) return NaN();
  if (x.cls == C::kInfinity || y.cls == C::kInfinity) {
    if (x.cls == C::kZero || y.cls == C::kZero) return NaN();  // 0 * inf
    return Infinity(signZ);
  }
  if (x.cls == C::kZero || y.cls == C::kZero) return Zero(signZ);

  // Step 2: the exact product of the significands. Both lie in
  // [2^63, 2^64), so the product lies in [2^126, 2^128): 128 bits hold it
  // exactly, with no sticky bit needed.
  Wide sigZ = Multiply64To128(x.sig, y.sig);
  // Step 3: x * y = sigX * sigY * 2^(expX + expY - 126), which is
  // sigZ * 2^(expZ - 127) with expZ = expX + expY + 1. If the product is
  // below 2^127, bit 127 is clear and bit 126 set: one place left, exactly.
  std::int32_t expZ = x.exp + y.exp + 1;
  if ((sigZ.hi & kTopBit) == 0) {
    sigZ = ShiftLeft128(sigZ, 1);
    --expZ;
  }
  // Step 4: round to 64 bits.
  return RoundTo64(signZ, expZ, sigZ);
}

double ToDouble(Extended x) {
  using C = Extended::Class;
  const std::uint64_t signBit = x.sign ? kTopBit : 0;
  // Step 1: the special classes.
  if (x.cls == C::kNaN) return FromBits(0xFFF8000000000000u);
  if (x.cls == C::kInfinity) return FromBits(signBit | 0x7FF0000000000000u);
  if (x.cls == C::kZero) return FromBits(signBit);
  // Step 2: at or past 2^1024, beyond the largest double: infinity.
  if (x.exp > 1023) return FromBits(signBit | 0x7FF0000000000000u);

  // Step 3: how many of the 64 significand bits fall below the double's
  // last place. A normal double (x.exp >= -1022) keeps 53 bits, so 11 go.
  // Below that the last place is fixed at 2^-1074, the leading bit is at
  // 2^exp, so exp + 1075 bits stay and 64 - (exp + 1075) = -1011 - exp go:
  // 12 for exp = -1023, 63 for exp = -1074 (one bit kept), 64 for
  // exp = -1075 (none kept: the round bit is the leading bit itself).
  const int dropped = x.exp >= -1022 ? 11 : -1011 - x.exp;
  // More than 64: |x| < 2^(exp + 1) <= 2^-1075, less than half the smallest
  // subnormal, so it rounds to a zero of its sign.
  if (dropped > 64) return FromBits(signBit);

  // Step 4: the kept bits, and the dropped ones compared with one half of
  // the last kept place, 2^(dropped - 1), which fits 64 bits for
  // dropped <= 64. Round to nearest, ties to even.
  std::uint64_t kept = dropped == 64 ? 0 : x.sig >> dropped;
  const std::uint64_t rest =
      dropped == 64 ? x.sig : x.sig & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;

  // Step 5: pack the double. kept is now at most 2^53 (normal) or 2^52
  // (subnormal), and a carry out of the significand field steps into the
  // exponent field, which is what the rounding means in every case:
  // - normal: kept in [2^52, 2^53]; the field pattern is
  //   (exp + 1023) << 52 plus kept without its leading 2^52, i.e.
  //   ((exp + 1022) << 52) + kept. kept = 2^53 gives the next binade with
  //   a zero fraction, and past exp = 1023 the all-ones exponent with a
  //   zero fraction: infinity.
  // - subnormal: the exponent field is 0 and kept the fraction; kept =
  //   2^52 is the smallest normal double, 2^-1022.
  const std::uint64_t bits =
      x.exp >= -1022 ? (static_cast<std::uint64_t>(x.exp + 1022) << 52) + kept
                     : kept;
  return FromBits(signBit | bits);
}

double Coefficient(int sections) {
  const Extended sigS = FromInt(sections);  // exact: an int has 32 bits
  return ToDouble(Multiply(Multiply(sigS, FromDouble(0.00064)), sigS));
}

double StepValue(double left, double mid, double right, double a) {
  const Extended sigMid = FromDouble(mid);
  const Extended twiceMid = Multiply(FromInt(2), sigMid);  // exact
  const Extended bracket =
      Add(Subtract(FromDouble(left), twiceMid), FromDouble(right));
  return ToDouble(Add(sigMid, Multiply(bracket, FromDouble(a))));
}

}  // namespace soft
}  // namespace rodheat_test
