#include "src/number_input.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bits.h"
#include "tests/reference.h"
#include "tests/streambuf_source.h"
#include "tests/sweep.h"

namespace {

using rodheat::NumberReader;

std::string Hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Values compared bit for bit: -0 is not 0, and the hex form shows why.
#define EXPECT_SAME_BITS(got, want)              \
  EXPECT_TRUE(rodheat_test::SameBits(got, want)) \
      << "got " << Hex(got) << ", want " << Hex(want)

std::string Rest(std::streambuf& source) {
  return std::string(std::istreambuf_iterator<char>(&source),
                     std::istreambuf_iterator<char>());
}

// Starting values that no read gives, so that an untouched variable shows.
constexpr int kUntouchedInt = 4242;
constexpr double kUntouched = 4242.5;

// ---------------------------------------------------------------------------
// One read at a time.

TEST(NumberInput, WholeNumbers) {
  struct Case {
    const char* text;
    int value;
    bool ok;
    const char* rest;  // what the read leaves unread
  };
  const Case cases[] = {
      {"5", 5, true, ""},
      {" \t\n\v\f\r+5 7", 5, true, " 7"},
      {"-0", 0, true, ""},
      {"007x", 7, true, "x"},
      {"0x10", 0, true, "x10"},  // no hexadecimal
      {"010", 10, true, ""},     // nor octal
      {"3.7 20", 3, true, ".7 20"},
      {"1,000", 1, true, ",000"},  // nor grouping
      {"2147483647", INT_MAX, true, ""},
      {"-2147483648", INT_MIN, true, ""},
      // Beyond int: saturated, failed, and every digit taken.
      {"2147483648 1", INT_MAX, false, " 1"},
      {"-2147483649", INT_MIN, false, ""},
      {"99999999999999999999999999x", INT_MAX, false, "x"},
      {"-99999999999999999999999999", INT_MIN, false, ""},
      // No digit: 0, failed; a sign is taken.
      {"abc", 0, false, "abc"},
      {"-", 0, false, ""},
      {"+x", 0, false, "x"},
      {"--5", 0, false, "-5"},
      {".5", 0, false, ".5"},
      {"\xA0"
       "5",
       0, false,
       "\xA0"
       "5"},  // not a blank of the classic locale
      // No number at all: failed, the variable untouched.
      {"", kUntouchedInt, false, ""},
      {" \n\t\r", kUntouchedInt, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    std::stringbuf source(c.text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    int value = kUntouchedInt;
    EXPECT_EQ(reader.ReadInt(value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.failed(), !c.ok);
    // A failure with a saturated value is one out of range.
    EXPECT_EQ(reader.last().outOfRange,
              !c.ok && (c.value == INT_MAX || c.value == INT_MIN));
    EXPECT_EQ(Rest(source), c.rest);
  }
}

// A byte-order mark at the input's very start: UTF-8's is skipped, as
// editors put it before plain text; UTF-16's fails the first read, which
// says so; anywhere else each is a byte like any other. Bytes that begin a
// mark and do not go on as one are taken as text, and the read fails at
// the byte after them, which it leaves unread.
TEST(NumberInput, ByteOrderMarks) {
  using namespace std::string_literals;  // texts with a NUL in them
  struct Case {
    std::string text;
    int value;
    bool ok;
    std::string taken;  // the read's text
    int stop;           // where the read stopped
    bool utf16;
    std::string rest;  // what the read leaves unread
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "5 1",
       5, true, "5", ' ', false, " 1"},
      {"\xEF\xBB\xBF"
       " \n5",
       5, true, "5", -1, false, ""},
      // Not a whole mark, or not at the very start: the read fails there.
      {"\xEF\xBB"
       "5",
       0, false, "\xEF\xBB", '5', false, "5"},
      {"\xEF"
       "5",
       0, false, "\xEF", '5', false, "5"},
      {"\xEF\xBB", 0, false, "\xEF\xBB", -1, false, ""},
      {" \xEF\xBB\xBF"
       "5",
       0, false, "", 0xEF, false,
       "\xEF\xBB\xBF"
       "5"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "5",
       0, false, "", 0xEF, false,
       "\xEF\xBB\xBF"
       "5"},
      // UTF-16, little- and big-endian, as PowerShell 5 and others write it.
      {"\xFF\xFE"
       "5\0"s,
       0, false, "\xFF\xFE", '5', true, "5\0"s},
      {"\xFE\xFF\0"
       "5"s,
       0, false, "\xFE\xFF", 0, true, "\0005"s},
      {"\xFF"
       "5",
       0, false, "\xFF", '5', false, "5"},
      {"\xFE"
       "5",
       0, false, "\xFE", '5', false, "5"},
      {"\xFF\xFF"
       "5",
       0, false, "\xFF", 0xFF, false,
       "\xFF"
       "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::stringbuf source(c.text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    int value = kUntouchedInt;
    EXPECT_EQ(reader.ReadInt(value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(reader.last().text, c.taken);
    EXPECT_EQ(reader.last().stop, c.stop);
    EXPECT_EQ(reader.last().utf16, c.utf16);
    EXPECT_EQ(Rest(source), c.rest);
  }
}

// Only the first read is at the input's start: a mark after the number of
// sections, with a blank before it or straight after its digits, is text
// that the first temperature cannot be read at.
TEST(NumberInput, AByteOrderMarkLaterIsText) {
  for (const std::string text : {"5 \xEF\xBB\xBF"
                                 "7",
                                 "5\xEF\xBB\xBF"
                                 "7"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::stringbuf source(text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    int value = 0;
    double temperature = kUntouched;
    EXPECT_TRUE(reader.ReadInt(value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(reader.ReadDouble(temperature));
    EXPECT_EQ(reader.last().stop, 0xEF);
    EXPECT_EQ(reader.last().text, "");
    EXPECT_EQ(temperature, 0);
    EXPECT_EQ(Rest(source),
              "\xEF\xBB\xBF"
              "7");
  }
}

// A source whose characters run out on an error of the system's, as a
// directory or a broken device does, and which says which.
class FailingSource final : public rodheat::CharacterSource {
 public:
  FailingSource(std::string text, int error)
      : text_(std::move(text)), error_(error) {}
  int Peek() override {
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1;
  }
  void Take() override { ++at_; }
  int error() const override { return error_; }

 private:
  std::string text_;
  std::size_t at_ = 0;
  int error_;
};

// An input that cannot be read ends the reading as its end does, and the
// read that met it, even one that starts after the input has ended, says
// why; one that stopped before it says nothing of it.
TEST(NumberInput, AnInputThatCannotBeRead) {
  constexpr int kError = 21;  // an errno value, whichever
  struct Case {
    const char* text;
    int error;
    int failingRead;  // 0, 1 or 2: the read that fails; 3 for none
    int lastSaw;      // the error the last read made tells of
  };
  const Case cases[] = {
      {"", kError, 0, kError},       {"5", kError, 1, kError},
      {"5 ", kError, 1, kError},     {"5 1", kError, 2, kError},
      {"5 1 1e", kError, 2, kError}, {"5 1e", kError, 1, kError},
      {"5 1 2", kError, 3, kError},  {"5 1 2 ", kError, 3, 0},
      {"5 x", kError, 1, 0},         {"5 1", 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FailingSource source(c.text, c.error);
    NumberReader reader(source);
    int sections = 0;
    double first = 0, last = 0;
    bool ok[3];
    ok[0] = reader.ReadInt(sections);
    ok[1] = reader.ReadDouble(first);
    ok[2] = reader.ReadDouble(last);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ok[k], k < c.failingRead) << k;
    EXPECT_EQ(reader.last().readError, c.lastSaw);
  }
}

// The digits of the halfway point between 2^53 and 2^53 + 2, followed by
// zeros far past the digits a conversion keeps, and then by `tail`.
std::string HalfwayThenZeros(const std::string& tail) {
  return "9007199254740993." + std::string(900, '0') + tail;
}

TEST(NumberInput, Temperatures) {
  const double kSmallest = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string text;
    double value;
    bool ok;
    std::string rest;
  };
  const Case cases[] = {
      {"20", 20, true, ""},
      {" \t\n\v\f\r-12.25 7", -12.25, true, " 7"},
      {"+.5x", 0.5, true, "x"},
      {"1.", 1, true, ""},
      {"1.2.3", 1.2, true, ".3"},
      {"1,5", 1, true, ",5"},
      {"-0", -0.0, true, ""},
      {"-0.000e7", -0.0, true, ""},
      {"0x10", 0, true, "x10"},
      {"1E+05x", 1e5, true, "x"},
      {"2e-3", 2e-3, true, ""},
      {"1e5.5", 1e5, true, ".5"},
      {"1e5e5", 1e5, true, "e5"},
      {"1e5+5", 1e5, true, "+5"},
      {"1.e1", 10, true, ""},
      // Not a number: 0, failed, with what the read took gone.
      {"1e", 0, false, ""},
      {"1e+", 0, false, ""},
      {"1e-x", 0, false, "x"},
      {"1ee", 0, false, "e"},
      {"1e.5", 0, false, ".5"},
      {"-.", 0, false, ""},
      {".", 0, false, ""},
      {".e5", 0, false, "e5"},
      {"e5", 0, false, "e5"},
      {"-e5", 0, false, "e5"},
      {"inf", 0, false, "inf"},
      {"-infinity", 0, false, "infinity"},
      {"nan", 0, false, "nan"},
      {"--5", 0, false, "-5"},
      // Beyond double: the largest of its sign, failed.
      {"1e400 7", DBL_MAX, false, " 7"},
      {"-1e400", -DBL_MAX, false, ""},
      {"1.7976931348623158e308", DBL_MAX, true, ""},
      {"1.7976931348623159e308", DBL_MAX, false, ""},
      {"1" + std::string(400, '0'), DBL_MAX, false, ""},
      {"1e" + std::string(30, '9'), DBL_MAX, false, ""},
      // Underflow: what rounding gives, not failed.
      {"4.9e-324", kSmallest, true, ""},
      {"2.4703282292062328e-324", kSmallest, true, ""},
      {"2.4703282292062327e-324", 0, true, ""},
      {"1e-400", 0, true, ""},
      {"-1e-400", -0.0, true, ""},
      {"1e-" + std::string(30, '9'), 0, true, ""},
      {"2.2250738585072011e-308", 2.2250738585072011e-308, true, ""},
      // Long numbers round as a whole: leading zeros shift the point, and
      // a non-zero digit far behind the halfway point still rounds up.
      {"0." + std::string(330, '0') + "1e330", 0.1, true, ""},
      {std::string(500, '0') + "12.5", 12.5, true, ""},
      {"1" + std::string(400, '0') + "e-400", 1, true, ""},
      {"1" + std::string(850, '0') + "e-850", 1, true, ""},
      {"-" + std::string(850, '7') + ".5e-849", -70.0 / 9, true, ""},
      {HalfwayThenZeros(""), 9007199254740992.0, true, ""},
      {HalfwayThenZeros("1"), 9007199254740994.0, true, ""},
      // No number at all: failed, the variable untouched.
      {"", kUntouched, false, ""},
      {"  \n", kUntouched, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 60)));
    std::stringbuf source(c.text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    double value = kUntouched;
    EXPECT_EQ(reader.ReadDouble(value), c.ok);
    EXPECT_SAME_BITS(value, c.value);
    EXPECT_EQ(reader.failed(), !c.ok);
    EXPECT_EQ(reader.last().outOfRange, !c.ok && std::fabs(c.value) == DBL_MAX);
    EXPECT_EQ(Rest(source), c.rest);
  }
}

// The exact decimal value of m * 2^e, every digit written out: the digits
// of m * 5^-e with the point -e places from the right when e < 0, those of
// m * 2^e when e >= 0.
std::string Exact(std::uint64_t m, int e) {
  std::vector<int> digits;  // lowest first
  for (; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  const int factor = e < 0 ? 5 : 2;
  for (int k = 0; k < (e < 0 ? -e : e); ++k) {
    int carry = 0;
    for (int& d : digits) {
      const int product = d * factor + carry;
      d = product % 10;
      carry = product / 10;
    }
    if (carry != 0) digits.push_back(carry);
  }
  const std::size_t point = e < 0 ? static_cast<std::size_t>(-e) : 0;
  while (digits.size() <= point) digits.push_back(0);
  std::string text;
  for (std::size_t k = digits.size(); k-- > 0;) {
    text += static_cast<char>('0' + digits[k]);
    if (k == point && point != 0) text += '.';
  }
  return text;
}

// A halfway point between two doubles, written out in full, moved a unit
// of the 61st digit after its own last one: up (zeros and a 1 after it), or
// down (its last digit lowered and nines after it).
std::string Above(std::string halfway) {
  if (halfway.find('.') == std::string::npos) halfway += '.';
  return halfway + std::string(60, '0') + "1";
}
std::string Below(std::string halfway) {
  for (std::size_t k = halfway.size(); k-- > 0;) {
    if (halfway[k] == '.') continue;
    if (halfway[k] != '0') {
      --halfway[k];
      break;
    }
    halfway[k] = '9';
  }
  if (halfway.find('.') == std::string::npos) halfway += '.';
  return halfway + std::string(61, '9');
}

// Numbers whose rounding is hard to get right, each compared bit for bit
// with the double it must give. Every port converts them itself, Windows
// too: MinGW's strtod gives 2.22507e-308 for the first one.
TEST(NumberInput, HardCasesRoundCorrectly) {
  const std::uint64_t kTwo52 = std::uint64_t{1} << 52;
  const std::uint64_t kTwo53 = std::uint64_t{1} << 53;
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t bits;
    bool ok = true;
  };
  const Case cases[] = {
      // Halfway between subnormals: the tie goes to the even one.
      {"1.5 * 2^-1074", Exact(3, -1075), 2},
      {"just above 1.5 * 2^-1074", Above(Exact(3, -1075)), 2},
      {"just below 1.5 * 2^-1074", Below(Exact(3, -1075)), 1},
      {"2.5 * 2^-1074", Exact(5, -1075), 2},
      {"just above 2.5 * 2^-1074", Above(Exact(5, -1075)), 3},
      {"0.5 * 2^-1074", Exact(1, -1075), 0},
      {"just above 0.5 * 2^-1074", Above(Exact(1, -1075)), 1},
      {"-1.5 * 2^-1074", "-" + Exact(3, -1075), 0x8000000000000002u},
      // The largest subnormal, the smallest normal, and halfway between.
      {"the largest subnormal", Exact(kTwo52 - 1, -1074), kTwo52 - 1},
      {"its shortest form", "2.2250738585072009e-308", kTwo52 - 1},
      {"the smallest normal", Exact(1, -1022), kTwo52},
      {"its shortest form", "2.2250738585072014e-308", kTwo52},
      {"halfway from the largest subnormal to the smallest normal",
       Exact(2 * kTwo52 - 1, -1075), kTwo52},
      {"just below that", Below(Exact(2 * kTwo52 - 1, -1075)), kTwo52 - 1},
      // Halfway between normal neighbours.
      {"2^53 + 1", "9007199254740993", 0x4340000000000000u},
      {"2^53 + 3", "9007199254740995", 0x4340000000000002u},
      {"1 + 2^-53", Exact(kTwo53 + 1, -53), 0x3ff0000000000000u},
      {"just above 1 + 2^-53", Above(Exact(kTwo53 + 1, -53)),
       0x3ff0000000000001u},
      {"1 + 3 * 2^-53", Exact(kTwo53 + 3, -53), 0x3ff0000000000002u},
      {"just below 1 + 3 * 2^-53", Below(Exact(kTwo53 + 3, -53)),
       0x3ff0000000000001u},
      // Long ties decided by their last digit, 0.1's neighbours and the
      // top of the range.
      {"halfway below 0.1", Exact(2 * 0x1999999999999Au - 1, -57),
       0x3fb999999999999au},
      {"just below that", Below(Exact(2 * 0x1999999999999Au - 1, -57)),
       0x3fb9999999999999u},
      {"halfway from DBL_MAX to 2^1024", Exact(2 * kTwo53 - 1, 970),
       0x7fefffffffffffffu, false},
      {"just below that", Below(Exact(2 * kTwo53 - 1, 970)),
       0x7fefffffffffffffu},
      // Short numbers whose product of two exact doubles, rounded first to
      // a 64-bit significand, would land on a tie of the double.
      {"1143506246534187e14", "1143506246534187e14", 0x45f717c9ea7b72e7u},
      {"1852881811434639e19", "1852881811434639e19", 0x470c8c54826dab61u},
      {"5209195192447651e16", "5209195192447651e16", 0x46848bf1659da327u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::stringbuf source(c.text + " ");
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    double value = kUntouched;
    EXPECT_EQ(reader.ReadDouble(value), c.ok);
    const double want = rodheat_test::FromBits(c.bits);
    EXPECT_SAME_BITS(value, want);
    EXPECT_EQ(Rest(source), " ");
  }
}

// ---------------------------------------------------------------------------
// The three reads of a run, one after the other.

using ThreeReads = rodheat_test::ReferenceReads;

// Reads whose values start as no read gives them.
ThreeReads Untouched() {
  ThreeReads reads;
  reads.sections = kUntouchedInt;
  reads.first = reads.last = kUntouched;
  return reads;
}

ThreeReads ReadThree(const std::string& text) {
  std::stringbuf source(text);
  rodheat_test::StreambufSource adapted(source);
  NumberReader reader(adapted);
  ThreeReads reads = Untouched();
  reads.sectionsOk = reader.ReadInt(reads.sections);
  reads.restAfterSections = source.str().substr(static_cast<std::size_t>(
      source.pubseekoff(0, std::ios_base::cur, std::ios_base::in)));
  reads.firstOk = reader.ReadDouble(reads.first);
  reads.lastOk = reader.ReadDouble(reads.last);
  reads.rest = Rest(source);
  return reads;
}

TEST(NumberInput, AfterAFailureNothingIsRead) {
  struct Case {
    const char* text;
    int sections;
    double first, last;
    bool sectionsOk, firstOk, lastOk;
    const char* rest;
  };
  const Case cases[] = {
      {"3.7 20 30", 3, 0.7, 20, true, true, true, " 30"},
      {"5 0 100 and more", 5, 0, 100, true, true, true, " and more"},
      {"5 x 7", 5, 0, kUntouched, true, false, false, "x 7"},
      {"5 1e400 7", 5, DBL_MAX, kUntouched, true, false, false, " 7"},
      {"5 1 1e 9", 5, 1, 0, true, true, false, " 9"},
      {"5 1", 5, 1, kUntouched, true, true, false, ""},
      {"5", 5, kUntouched, kUntouched, true, false, false, ""},
      {"x 1 2", 0, kUntouched, kUntouched, false, false, false, "x 1 2"},
      {"9999999999 1 2", INT_MAX, kUntouched, kUntouched, false, false, false,
       " 1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ThreeReads reads = ReadThree(c.text);
    EXPECT_EQ(reads.sections, c.sections);
    EXPECT_SAME_BITS(reads.first, c.first);
    EXPECT_SAME_BITS(reads.last, c.last);
    EXPECT_EQ(reads.sectionsOk, c.sectionsOk);
    EXPECT_EQ(reads.firstOk, c.firstOk);
    EXPECT_EQ(reads.lastOk, c.lastOk);
    EXPECT_EQ(reads.rest, c.rest);
  }
}

// A source that hands out one character at a time from a script and
// records how far it was asked: the position of every character looked at.
// Past the end of the script it says the input ended, and then, as a
// terminal after an end-of-file key, it has more to give.
class Script : public std::streambuf {
 public:
  explicit Script(std::string text) : text_(std::move(text)) {}
  // The furthest position asked for, -1 if none.
  long furthest() const { return furthest_; }
  int endsTold() const { return endsTold_; }

 protected:
  int_type underflow() override {
    const long at = position_;
    if (at > furthest_) furthest_ = at;
    if (static_cast<std::size_t>(at) >= text_.size()) {
      if (endsTold_++ == 0) return traits_type::eof();
      text_ += "7 ";  // typed after the end of input
    }
    // No get area: every look and every take comes here.
    return traits_type::to_int_type(text_[static_cast<std::size_t>(at)]);
  }
  int_type uflow() override {
    const int_type c = underflow();
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++position_;
    return c;
  }

 private:
  std::string text_;
  long position_ = 0;
  long furthest_ = -1;
  int endsTold_ = 0;
};

// The reads look at no character past the one where the last of them
// stopped, so on a pipe or a terminal they never wait for more input.
TEST(NumberInput, LooksNoFurtherThanWhereItStops) {
  struct Case {
    const char* text;
    long stop;  // the position of the last character looked at
  };
  const Case cases[] = {
      {"5 1 x and more", 4}, {"5 1 1ex more", 6}, {"5 abc", 2},
      {"5 1e400 7", 7},      {"5 1 2 3", 5},      {"1e3 0 100", 1},
      {"x and more", 0},     {"5 1 --5", 5},      {"5 1 inf", 4},
      {"4 1 2.5.5 etc", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Script source(c.text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    int sections = 0;
    double first = 0, last = 0;
    reader.ReadInt(sections);
    reader.ReadDouble(first);
    reader.ReadDouble(last);
    EXPECT_EQ(source.furthest(), c.stop);
    EXPECT_EQ(source.endsTold(), 0);
  }
}

// Once the input has ended, it is not asked again, even by a read that
// would otherwise start: the end of input ends the reading.
TEST(NumberInput, TheEndOfInputIsFinal) {
  for (const char* text : {"5", "5 ", "5 1", "5\n1\n"}) {
    SCOPED_TRACE(text);
    Script source(text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    int sections = 0;
    double first = kUntouched, last = kUntouched;
    EXPECT_TRUE(reader.ReadInt(sections));
    reader.ReadDouble(first);
    EXPECT_FALSE(reader.ReadDouble(last));
    EXPECT_EQ(source.endsTold(), 1);
    EXPECT_SAME_BITS(last, kUntouched);
  }
}

// ---------------------------------------------------------------------------
// What a read keeps for a message: the characters it took, never the blanks
// in front, at most kKeptText; and the character it stopped at.

TEST(NumberInput, KeepsAShortTokenOfWhatItTook) {
  const std::size_t kept = NumberReader::kKeptText;
  struct Case {
    std::string text;
    std::string taken;
    bool cut;
    int stop;
    int lastTaken;  // kept or not
  };
  const Case cases[] = {
      {std::string(1 << 20, ' ') + "\n\t x", "", false, 'x', -1},
      {"   1ex", "1e", false, 'x', 'e'},
      {" -- 5", "-", false, '-', '-'},
      {"\t1e+", "1e+", false, -1, '+'},
      {"", "", false, -1, -1},
      {" \n ", "", false, -1, -1},
      {" \xFFz", "", false, 0xFF, -1},
      {"1" + std::string(100, '0') + "e",
       std::string("1") + std::string(kept - 1, '0'), true, -1, 'e'},
      {std::string(kept, '7') + "e,", std::string(kept, '7'), true, ',', 'e'},
      {std::string(kept - 1, '7') + "e,", std::string(kept - 1, '7') + "e",
       false, ',', 'e'},
      {"1e400 ", "1e400", false, ' ', '0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(
        c.text.substr(c.text.size() > 60 ? c.text.size() - 60 : 0)));
    std::stringbuf source(c.text);
    rodheat_test::StreambufSource adapted(source);
    NumberReader reader(adapted);
    double value = 0;
    EXPECT_FALSE(reader.ReadDouble(value));
    EXPECT_EQ(reader.last().text, c.taken);
    EXPECT_EQ(reader.last().cut, c.cut);
    EXPECT_EQ(reader.last().stop, c.stop);
    EXPECT_EQ(reader.last().lastTaken, c.lastTaken);
  }
}

// ---------------------------------------------------------------------------
// The reference: the tests' model of the reads (reference.h), the GNU C++
// library's extraction in the classic locale, `in >> int >> double >>
// double`, which the program's reading has always been, with the rule
// about byte-order marks at the input's start. Other libraries read
// differently, so the comparison runs with libstdc++ alone. Random texts
// are made of the pieces of the grammar and of what breaks it; the values
// must agree bit for bit, and so must the failures and what is left unread.

#ifdef __GLIBCXX__
ThreeReads ReadThreeByStream(const std::string& text) {
  ThreeReads reads = Untouched();
  rodheat_test::ReadAsReference(text, &reads);
  return reads;
}
#endif

TEST(NumberInput, ReadsAsTheGnuLibraryDoes) {
#ifndef __GLIBCXX__
  GTEST_SKIP() << "the reference is the GNU C++ library's extraction";
#else
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> digit('0', '9');
  auto digits = [&](std::size_t n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k)
      text += static_cast<char>(digit(random));
    return text;
  };
  const std::vector<std::string> fixed = {"",
                                          "+",
                                          "-",
                                          "0",
                                          "00",
                                          "1",
                                          "7",
                                          "123",
                                          "2147483647",
                                          "2147483648",
                                          "-2147483648",
                                          "9999999999",
                                          ".",
                                          "..",
                                          "e",
                                          "E",
                                          "e+",
                                          "e-",
                                          "E-",
                                          "x",
                                          "0x",
                                          "X",
                                          "i",
                                          "inf",
                                          "nan",
                                          "n",
                                          " ",
                                          "\t",
                                          "\n",
                                          "\v\f\r",
                                          ",",
                                          "a",
                                          "\xA0",
                                          "1e400",
                                          "1e-400",
                                          "4.9e-324",
                                          "e308",
                                          "e-308",
                                          "e-330",
                                          "e99999999999",
                                          "9007199254740993",
                                          std::string(850, '0'),
                                          std::string(400, '0'),
                                          "1.7976931348623159",
                                          "2.4703282292062328",
                                          "\xEF\xBB\xBF",
                                          "\xEF\xBB",
                                          "\xEF",
                                          "\xFF\xFE",
                                          "\xFE\xFF",
                                          "\xFF"};
  std::uniform_int_distribution<std::size_t> pick(0, fixed.size() + 1);
  std::uniform_int_distribution<int> count(1, 12);
  // A tenth of a sweep's cases (rodheat_test::SweepCases(): 100,000 by
  // default, 10,000 where the emulated and sanitized trees ask for fewer):
  // each case is a text of up to twelve pieces, some of 900 digits, read
  // twice.
  const std::uint64_t cases = rodheat_test::SweepCases() / 10;
  for (std::uint64_t k = 0; k < cases; ++k) {
    std::string text;
    for (int n = count(random); n > 0; --n) {
      const std::size_t which = pick(random);
      if (which < fixed.size()) {
        text += fixed[which];
      } else if (which == fixed.size()) {
        text += digits(1 + random() % 20);
      } else {
        text += digits(700 + random() % 200);  // past the digits kept
      }
    }
    const ThreeReads want = ReadThreeByStream(text);
    const ThreeReads got = ReadThree(text);
    const std::string trace = testing::PrintToString(text);
    ASSERT_EQ(got.sections, want.sections) << trace;
    ASSERT_TRUE(rodheat_test::SameBits(got.first, want.first))
        << trace << "\n got " << Hex(got.first) << ", want " << Hex(want.first);
    ASSERT_TRUE(rodheat_test::SameBits(got.last, want.last))
        << trace << "\n got " << Hex(got.last) << ", want " << Hex(want.last);
    ASSERT_EQ(got.sectionsOk, want.sectionsOk) << trace;
    ASSERT_EQ(got.firstOk, want.firstOk) << trace;
    ASSERT_EQ(got.lastOk, want.lastOk) << trace;
    ASSERT_EQ(got.rest, want.rest) << trace;
    ASSERT_EQ(got.restAfterSections, want.restAfterSections) << trace;
  }
#endif
}

// The table above checked against the reference too, where it is at hand.
TEST(NumberInput, TablesAgreeWithTheGnuLibrary) {
#ifndef __GLIBCXX__
  GTEST_SKIP() << "the reference is the GNU C++ library's extraction";
#else
  for (const std::string text :
       {"1e", "1e+", "-.", "1.", "1.2.3", "4.9e-324", "1e-400", "1e400", "0x10",
        "inf", "3.7 20 30", "-0", "1e-x"}) {
    for (const std::string& prefix :
         {std::string("5 "), std::string("5 1 "), std::string()}) {
      SCOPED_TRACE(prefix + text);
      const ThreeReads want = ReadThreeByStream(prefix + text);
      const ThreeReads got = ReadThree(prefix + text);
      EXPECT_EQ(got.sections, want.sections);
      EXPECT_SAME_BITS(got.first, want.first);
      EXPECT_SAME_BITS(got.last, want.last);
      EXPECT_EQ(got.lastOk, want.lastOk);
      EXPECT_EQ(got.rest, want.rest);
    }
  }
#endif
}

}  // namespace
