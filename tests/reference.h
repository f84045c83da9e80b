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

// The three reads of a run: their values, whether each succeeded, and what
// they left unread.
struct ReferenceReads {
  int sections = 0;
  double first = 0, last = 0;
  bool sectionsOk = false, firstOk = false, lastOk = false;
  std::string rest;
  // What the first read alone left unread, for a run that reads no more.
  std::string restAfterSections;
};

#ifdef __GLIBCXX__
// The reads of `input` as the GNU C++ library's extraction in the classic
// locale makes them, `in >> int >> double >> double`, which the program's
// reading has always been, after the rule about the input's first bytes:
// a UTF-8 byte-order mark there is skipped; a UTF-16 one (FF FE, FE FF) is
// taken and fails the first read, and so do the first bytes of either
// where no whole mark follows, taken up to the byte that breaks it. A read
// that does not start leaves its value in `reads` as it was. Other C++
// libraries read differently, so the model is there with libstdc++ alone.
void ReadAsReference(const std::string& input, ReferenceReads* reads);
#endif

}  // namespace rodheat_test

#endif
