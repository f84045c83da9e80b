#include "tests/reference.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>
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

#ifdef __GLIBCXX__
namespace {

// How many of the input's first bytes the rule about byte-order marks
// takes, and whether it fails the first read.
std::size_t MarkBytes(const std::string& input, bool* fails) {
  const auto at = [&input](std::size_t k) {
    return k < input.size() ? static_cast<unsigned char>(input[k]) : -1;
  };
  *fails = true;
  if (at(0) == 0xFF) return at(1) == 0xFE ? 2 : 1;
  if (at(0) == 0xFE) return at(1) == 0xFF ? 2 : 1;
  if (at(0) != 0xEF) {
    *fails = false;
    return 0;
  }
  if (at(1) != 0xBB) return 1;
  if (at(2) != 0xBF) return 2;
  *fails = false;
  return 3;
}

}  // namespace

void ReadAsReference(const std::string& input, ReferenceReads* reads) {
  bool fails;
  const std::size_t skipped = MarkBytes(input, &fails);
  if (fails) {
    reads->sections = 0;
    reads->sectionsOk = reads->firstOk = reads->lastOk = false;
    reads->rest = reads->restAfterSections = input.substr(skipped);
    return;
  }
  std::istringstream in(input.substr(skipped));
  in.imbue(std::locale::classic());
  in >> reads->sections;
  reads->sectionsOk = !in.fail();
  const auto taken =
      in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  reads->restAfterSections =
      input.substr(skipped + static_cast<std::size_t>(taken));
  in >> reads->first;
  reads->firstOk = !in.fail();
  in >> reads->last;
  reads->lastOk = !in.fail();
  in.clear();
  reads->rest.assign(std::istreambuf_iterator<char>(in.rdbuf()),
                     std::istreambuf_iterator<char>());
}
#endif

}  // namespace rodheat_test
