// A double's bit pattern and back, for tests that build values from exact
// bits and compare results bit for bit.
#ifndef RODHEAT_TESTS_BITS_H
#define RODHEAT_TESTS_BITS_H

#include <cstdint>
#include <cstring>

namespace rodheat_test {

inline std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double FromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Equal bits: -0 and +0 differ, and a NaN equals a NaN with its own bits.
inline bool SameBits(double x, double y) { return Bits(x) == Bits(y); }

}  // namespace rodheat_test

#endif
