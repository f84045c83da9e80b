#include "tests/reference.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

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
  auto put = [&](double v) {
    rows += ReferenceNumber(v, minExponentDigits);
    rows += ' ';
  };
  for (double v : now) put(v);
  rows += '\n';

  const long double n = sections;
  const double a = static_cast<double>(n * (long double)0.00064 * n);
  std::vector<double> next(sections);
  for (int step = 0; step < 10; ++step) {
    next[0] = first;
    next[sections - 1] = last;
    for (int i = 1; i < sections - 1; ++i) {
      const long double mid = now[i];
      next[i] = static_cast<double>(mid + (now[i - 1] - 2 * mid + now[i + 1]) *
                                              (long double)a);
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
