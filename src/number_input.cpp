#include "number_input.h"

#include <fast_float/fast_float.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "x87_control.h"

namespace rodheat {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Significant digits kept for the conversion. Any two neighbouring
// midpoints between doubles differ within their first 768 significant
// digits, so a number cut after 800 digits, with a 1 put after them when a
// non-zero digit was dropped, lies on the same side of every midpoint and
// rounds as the whole number does.
constexpr std::size_t kKeptDigits = 800;

// A decimal exponent beyond which every non-zero value of kKeptDigits + 1
// digits overflows, or below which it rounds to zero, in double.
constexpr std::int64_t kExponentBound = 100000;
// Exponent digits are taken in up to here; larger ones change nothing.
constexpr std::int64_t kExponentMost = std::int64_t{1} << 40;

// Where double arithmetic runs on the x87 unit (32-bit x86), which the
// program sets to a 64-bit significand, a product of two doubles is rounded
// twice: to 64 bits, then to 53 when stored. fast_float's shortcut for short
// numbers multiplies two exact doubles and needs that product rounded once,
// so while it converts, the unit rounds to 53 bits: an X87RoundsToDouble
// sets that for its lifetime and then puts the word back.
#if defined(__GNUC__) && defined(__i386__) && FLT_EVAL_METHOD == 2
constexpr bool kDoubleOnX87 = true;
#else
constexpr bool kDoubleOnX87 = false;
#endif

class X87RoundsToDouble {
 public:
  X87RoundsToDouble() {
    if constexpr (kDoubleOnX87) {
      WriteX87Control(static_cast<unsigned short>(
          (saved_ & ~kX87PrecisionBits) | kX87Precision53));
    }
  }
  ~X87RoundsToDouble() {
    if constexpr (kDoubleOnX87) WriteX87Control(saved_);
  }
  X87RoundsToDouble(const X87RoundsToDouble&) = delete;
  X87RoundsToDouble& operator=(const X87RoundsToDouble&) = delete;

 private:
  const unsigned short saved_ = kDoubleOnX87 ? ReadX87Control() : 0;
};

// `text`, a number in the C locale's form, correctly rounded to double by
// fast_float, the same on every port: beyond the range of double an
// infinity of its sign, below it what rounding gives (0 or a subnormal).
// The C library's strtod is not used: MinGW's rounds some halfway cases
// between subnormals wrongly.
double Convert(const std::string& text, bool negative, std::int64_t scale) {
  double value = 0;
  std::errc error;
  {
    const X87RoundsToDouble roundedOnce;
    error =
        fast_float::from_chars(text.data(), text.data() + text.size(), value)
            .ec;
  }
  // Newer fast_float versions report a value beyond the range as an error,
  // older ones only by an infinity or a zero.
  if (error == std::errc::result_out_of_range) {
    value = scale > 0 ? HUGE_VAL : 0.0;
    if (negative) value = -value;
  }
  return value;
}

}  // namespace

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

int NumberReader::Peek() {
  if (!ended_) {
    const int c = source_.Peek();
    if (c >= 0) return c;
    ended_ = true;
    readError_ = source_.error();
  }
  last_.readError = readError_;
  return -1;
}

void NumberReader::Take(int c) {
  source_.Take();
  last_.lastTaken = c;
  if (last_.text.size() < kKeptText) {
    last_.text += static_cast<char>(c);
  } else {
    last_.cut = true;
  }
}

int NumberReader::SkipBlanks() {
  int c;
  while (IsBlank(c = Peek())) source_.Take();
  return c;
}

// At the input's start: skips a UTF-8 byte-order mark. Fails after a UTF-16
// one, or after the bytes that begin one and do not go on as it, which are
// taken as text that no number starts with.
bool NumberReader::SkipByteOrderMark() {
  const int first = Peek();
  if (first == 0xFF || first == 0xFE) {
    Take(first);
    const int second = Peek();
    if (second == (first == 0xFF ? 0xFE : 0xFF)) {
      Take(second);
      last_.utf16 = true;
    }
    last_.stop = Peek();
    Fail();
    return false;
  }
  if (first != 0xEF) return true;
  for (const int mark : {0xEF, 0xBB, 0xBF}) {
    const int c = Peek();
    if (c != mark) {
      last_.stop = c;
      Fail();
      return false;
    }
    Take(c);
  }
  last_ = NumberRead{};  // a whole mark: not part of any number
  return true;
}

// A new read: false when it cannot start, after a failure or at the end of
// the input, which is a failure too, or when it fails on the input's first
// bytes (SkipByteOrderMark), as on any text that is no number: `*value`
// is then 0.
template <typename Value>
bool NumberReader::Start(Value* value) {
  if (failed_) return false;
  last_ = NumberRead{};
  if (!started_) {
    started_ = true;
    if (!SkipByteOrderMark()) {
      *value = 0;
      return false;
    }
  }
  if (SkipBlanks() < 0) return Fail();
  return true;
}

bool NumberReader::Fail() {
  failed_ = true;
  last_.failed = true;
  return false;
}

int NumberReader::TakeSign(bool* negative) {
  int c = Peek();
  *negative = c == '-';
  if (c == '+' || c == '-') {
    Take(c);
    c = Peek();
  }
  return c;
}

bool NumberReader::ReadInt(int& value) {
  if (!Start(&value)) return false;
  bool negative;
  int c = TakeSign(&negative);
  // The magnitude, up to one past the largest a value of this sign takes.
  const std::uint64_t most =
      negative ? std::uint64_t{INT_MAX} + 1 : std::uint64_t{INT_MAX};
  std::uint64_t magnitude = 0;
  bool digits = false;
  for (; IsDigit(c); c = Peek()) {
    digits = true;
    if (magnitude <= most) {
      magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    Take(c);
  }
  last_.stop = c;
  if (!digits) {
    value = 0;
    return Fail();
  }
  if (magnitude > most) {
    last_.outOfRange = true;
    value = negative ? INT_MIN : INT_MAX;
    return Fail();
  }
  value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<int>(magnitude);
  return true;
}

bool NumberReader::ReadDouble(double& value) {
  if (!Start(&value)) return false;
  bool negative;
  int c = TakeSign(&negative);
  // The number is 0.D x 10^(shift + exponent), D its significant digits.
  std::string significant;
  bool dropped = false;  // a non-zero digit beyond kKeptDigits
  std::int64_t shift = 0;
  bool mantissaDigit = false, point = false, exponentMark = false;
  bool exponentDigit = false, exponentNegative = false;
  std::int64_t exponent = 0;
  for (;; c = Peek()) {
    if (IsDigit(c) && !exponentMark) {
      mantissaDigit = true;
      if (significant.empty() && c == '0') {
        if (point) --shift;  // a zero after the point, before any other digit
      } else {
        if (!point) ++shift;
        if (significant.size() < kKeptDigits) {
          significant += static_cast<char>(c);
        } else if (c != '0') {
          dropped = true;
        }
      }
    } else if (IsDigit(c)) {
      exponentDigit = true;
      if (exponent < kExponentMost) exponent = exponent * 10 + (c - '0');
    } else if (c == '.' && !point && !exponentMark) {
      point = true;
    } else if ((c == 'e' || c == 'E') && !exponentMark && mantissaDigit) {
      exponentMark = true;
      Take(c);
      c = Peek();
      if (c == '+' || c == '-') {
        exponentNegative = c == '-';
        Take(c);
      }
      continue;  // looks at the character after the mark and its sign
    } else {
      break;
    }
    Take(c);
  }
  last_.stop = c;
  if (!mantissaDigit || (exponentMark && !exponentDigit)) {
    value = 0;
    return Fail();
  }
  if (significant.empty()) {
    value = last_.value = negative ? -0.0 : 0.0;
    return true;
  }
  std::int64_t scale = shift + (exponentNegative ? -exponent : exponent);
  if (scale > kExponentBound) scale = kExponentBound;
  if (scale < -kExponentBound) scale = -kExponentBound;
  const std::string text = std::string(negative ? "-0." : "0.") + significant +
                           (dropped ? "1" : "") + "e" + std::to_string(scale);
  const double converted = Convert(text, negative, scale);
  if (converted > DBL_MAX || converted < -DBL_MAX) {
    last_.outOfRange = true;
    value = last_.value = negative ? -DBL_MAX : DBL_MAX;
    return Fail();
  }
  value = last_.value = converted;
  return true;
}

}  // namespace rodheat
