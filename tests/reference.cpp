#include "tests/reference.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/soft_extended.h"

namespace rodheat_test {

std::string ReferenceNumber(double value, int minExponentDigits) {
  if (std::isnan(value)) return "nan";
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  std::string s = text;
  const std::string::size_type e = s.find('e');
  if (e != std::string::npos) {
    while (s.size() - (e + 2) < static_cast<std::size_t>(minExponentDigits)) {
      s.insert(e + 2, "0");
    }
  }
  return s;
}

std::string ReferenceRows(int sections, double first, double last,
                          int minExponentDigits) {
  std::vector<double> now(sections, first);
  now[sections - 1] = last;
  std::string rows;
  // A profile is mostly one value again and again: its text is kept, as
  // equal bits print alike.
  std::uint64_t lastBits = 0;
  std::string lastText;
  auto put = [&](double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (lastText.empty() || bits != lastBits) {
      lastText = ReferenceNumber(v, minExponentDigits) + ' ';
      lastBits = bits;
    }
    rows += lastText;
  };
  for (double v : now) put(v);
  rows += '\n';

  // Every intermediate with a 64-bit significand, rounded to double once
  // per stored value, in the portable software arithmetic of
  // soft_extended.h: the host's long double plays no part.
  const double a = soft::Coefficient(sections);
  std::vector<double> next(sections);
  for (int step = 0; step < 10; ++step) {
    next[0] = first;
    next[sections - 1] = last;
    for (int i = 1; i < sections - 1; ++i) {
      next[i] = soft::StepValue(now[i - 1], now[i], now[i + 1], a);
    }
    put(next[0]);
    for (int i = 1; i < sections - 1; ++i) put(next[i]);
    put(next[sections - 1]);
    rows += '\n';
    now.swap(next);
  }
  return rows;
}

}  // namespace rodheat_test
