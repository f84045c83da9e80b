// The x87 unit's control word, read and written with the unit's own
// instructions (fnstcw, fldcw), so that it is the same on every x86 target
// whatever its C library offers: Linux and Windows (MinGW), 32 and 64 bits.
//
// Bits 0-5 mask the six exceptions, bits 8-9 choose the precision (11 for a
// 64-bit significand, 10 for 53) and bits 10-11 the rounding (00 to
// nearest even).
#ifndef RODHEAT_X87_CONTROL_H
#define RODHEAT_X87_CONTROL_H

namespace rodheat {

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
constexpr bool kX87Unit = true;

inline unsigned short ReadX87Control() {
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

inline void WriteX87Control(unsigned short control) {
  __asm__ volatile("fldcw %0" : : "m"(control));
}
#else
constexpr bool kX87Unit = false;

inline unsigned short ReadX87Control() { return 0; }
inline void WriteX87Control(unsigned short) {}
#endif

// A 64-bit significand, round to nearest even, every exception masked: the
// word the unit starts with after a reset (fninit).
constexpr unsigned short kX87Extended = 0x037f;
// The precision bits, and their value for a 53-bit significand.
constexpr unsigned short kX87PrecisionBits = 0x0300;
constexpr unsigned short kX87Precision53 = 0x0200;

}  // namespace rodheat

#endif
