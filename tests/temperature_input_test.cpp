#include "src/temperature_input.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// The text after the number of sections, read as the program reads it.
struct Reading {
  double first = 0, last = 0;
  std::string warning;
  std::string rest;  // what was left unread
};

Reading Read(const std::string& text) {
  std::stringbuf source(text);
  rodheat::NumberReader reader(&source);
  Reading reading;
  reading.warning =
      rodheat::ReadTemperatures(reader, reading.first, reading.last, 3);
  reading.rest = source.str().substr(static_cast<std::size_t>(
      source.pubseekoff(0, std::ios_base::cur, std::ios_base::in)));
  return reading;
}

const std::string kNoLast = ", and the last temperature is not read and is 0";
const std::string kFirstNot =
    "rodheat: warning: the first temperature could not be read ";
const std::string kLastNot =
    "rodheat: warning: the last temperature could not be read ";
const std::string kPoint = "; the decimal point is \".\"";

TEST(TemperatureInput, WarningSaysWhichTemperatureWhatWasSeenAndTheValue) {
  struct Case {
    std::string text;  // what follows the number of sections
    double first, last;
    std::string warning;
  };
  const Case cases[] = {
      {" 20 80", 20, 80, ""},
      {"\n20.5\n\n 80 and more", 20.5, 80, ""},  // never judged after it
      {".7 20 30", 0.7, 20, ""},
      // Nothing taken: the character the number could not start with.
      {" 20 ,5 100", 20, 0, kLastNot + "at \",\", so it is 0"},
      {"x", 0, 0, kFirstNot + "at \"x\", so it is 0" + kNoLast},
      {" abc 100", 0, 0, kFirstNot + "at \"a\", so it is 0" + kNoLast},
      {"e3 0 100", 0, 0, kFirstNot + "at \"e\", so it is 0" + kNoLast},
      {" 1 inf", 1, 0, kLastNot + "at \"i\", so it is 0"},
      {" 1 ,123456789012345678901234567890", 1, 0,
       kLastNot + "at \",\", so it is 0"},
      {" \x1b[2J\"\\", 0, 0, kFirstNot + "at \"\\x1B\", so it is 0" + kNoLast},
      // The end of input.
      {"", 0, 0,
       kFirstNot.substr(0, kFirstNot.size() - 1) +
           ": the input ended, so it is 0" + kNoLast},
      {" 12.5\n", 12.5, 0,
       kLastNot.substr(0, kLastNot.size() - 1) +
           ": the input ended, so it is 0"},
      {" 12.5", 12.5, 0,
       kLastNot.substr(0, kLastNot.size() - 1) +
           ": the input ended, so it is 0"},
      // What a failed read took, and the character it stopped at unless
      // that is a blank or the end.
      {" 1ex 5", 0, 0, kFirstNot + "from \"1ex\", so it is 0" + kNoLast},
      {" 1 --5", 1, 0, kLastNot + "from \"--\", so it is 0"},
      {" 1 1e 5", 1, 0, kLastNot + "from \"1e\", so it is 0"},
      {" 1 1e+", 1, 0, kLastNot + "from \"1e+\", so it is 0"},
      {" 1 -.\n", 1, 0, kLastNot + "from \"-.\", so it is 0"},
      {" 1 -\"", 1, 0, kLastNot + "from \"-\\\"\", so it is 0"},
      {" 1 1e\x1b[", 1, 0, kLastNot + "from \"1e\\x1B\", so it is 0"},
      // Long text is cut.
      {" 1 " + std::string(23, '9') + "e,", 1, 0,
       kLastNot + "from \"" + std::string(23, '9') + "e...\", so it is 0"},
      {" 1 " + std::string(40, '9') + "e", 1, 0,
       kLastNot + "from \"" + std::string(24, '9') + "...\", so it is 0"},
      // Digits that run straight into a comma, as a decimal comma makes
      // them: the decimal point is told, for the first temperature with the
      // failure at the comma, for the last one in a warning of its own.
      {" 20,5 100", 20, 0, kLastNot + "at \",\", so it is 0" + kPoint},
      {" 1e5,5", 1e5, 0, kLastNot + "at \",\", so it is 0" + kPoint},
      {" " + std::string(40, '1') + ",", 1.1111111111111111e39, 0,
       kLastNot + "at \",\", so it is 0" + kPoint},
      {" 0 20,5", 0, 20,
       "rodheat: warning: the last temperature is 20, read up to \",\"" +
           kPoint},
      {" 0 -0,5", 0, -0.0,
       "rodheat: warning: the last temperature is -0, read up to \",\"" +
           kPoint},
      {" 0 1e7,", 0, 1e7,
       "rodheat: warning: the last temperature is 1e+007, read up to \",\"" +
           kPoint},
      // Not after digits, or not straight after them: no word of a point.
      {" 1.,5", 1, 0, kLastNot + "at \",\", so it is 0"},
      {" " + std::string(40, '1') + ".,", 1.1111111111111111e39, 0,
       kLastNot + "at \",\", so it is 0"},
      {" 1 1.,5", 1, 1, ""},
      {" 1 2 ,5", 1, 2, ""},
      {" ,5 1", 0, 0, kFirstNot + "at \",\", so it is 0" + kNoLast},
      {" 1e400,5", DBL_MAX, 0,
       "rodheat: warning: the first temperature \"1e400\" is out of range, so "
       "it is 1.79769e+308" +
           kNoLast},
      {" 1 -1e400,5", 1, -DBL_MAX,
       "rodheat: warning: the last temperature \"-1e400\" is out of range, "
       "so it is -1.79769e+308"},
      // Out of range: the largest double of its sign, and reading ends.
      {" 1e400 7", DBL_MAX, 0,
       "rodheat: warning: the first temperature \"1e400\" is out of range, so "
       "it is 1.79769e+308" +
           kNoLast},
      {" 3 -1e400x", 3, -DBL_MAX,
       "rodheat: warning: the last temperature \"-1e400\" is out of range, so "
       "it is -1.79769e+308"},
      {" 1e" + std::string(30, '0') + "400", DBL_MAX, 0,
       "rodheat: warning: the first temperature \"1e" + std::string(22, '0') +
           "...\" is out of range, so it is 1.79769e+308" + kNoLast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Reading reading = Read(c.text);
    EXPECT_EQ(reading.first, c.first);
    EXPECT_EQ(reading.last, c.last);
    EXPECT_EQ(reading.warning, c.warning);
  }
}

// The warning is made from what the reads saw: nothing past the character
// where the failed read stopped is taken from the input for it.
TEST(TemperatureInput, WarningTakesNothingMoreFromTheInput) {
  struct Case {
    const char* text;
    const char* rest;
  };
  const Case cases[] = {
      {" 20,5 100", ",5 100"}, {" abc 100", "abc 100"},
      {" 1ex 5", "x 5"},       {" 1e400 7", " 7"},
      {" 1 2 3", " 3"},        {" 0 20,5 100", ",5 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Read(c.text).rest, c.rest);
  }
}

TEST(TemperatureInput, NoWarningForAReadThatDidNotFail) {
  rodheat::NumberRead read;
  read.text = "12";
  read.stop = ' ';
  EXPECT_EQ(rodheat::TemperatureWarning(true, read, 3), "");
}

TEST(TemperatureInput, QuotedEscapesAndCuts) {
  struct Case {
    std::string text;
    std::size_t most;
    std::string quoted;
  };
  const Case cases[] = {
      {"abc", 24, "\"abc\""},
      {"abc", 3, "\"abc\""},
      {"abcdef", 3, "\"abc...\""},
      {"a\"b\\c", 24, "\"a\\\"b\\\\c\""},
      {std::string("\x00\x7f\xff\n", 4), 24, "\"\\x00\\x7F\\xFF\\x0A\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(rodheat::Quoted(c.text, c.most), c.quoted);
  }
}

}  // namespace
