#include "src/temperature_input.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// The text after the number of sections, read as the program reads it:
// through the trail, then the warning if a read failed.
struct Reading {
  double first = 0, last = 0;
  std::string warning;
};

Reading Read(const std::string& text) {
  std::istringstream in(text);
  Reading reading;
  {
    rodheat::InputTrail trail(in);
    in >> reading.first >> reading.last;
    if (in.fail()) {
      reading.warning =
          rodheat::TemperatureWarning(trail.taken(), trail.RestOfWord(64), 3);
    }
  }
  return reading;
}

const std::string kNoLast = ", and the last temperature is not read and is 0";

TEST(TemperatureInput, WarningSaysWhichTemperatureWhatWasThereAndTheValue) {
  struct Case {
    const char* text;  // what follows the number of sections
    double first, last;
    std::string warning;
  };
  const Case cases[] = {
      {" 20 80", 20, 80, ""},
      {"\n20.5\n\n 80 and more", 20.5, 80, ""},  // never judged after it
      {".7 20 30", 0.7, 20, ""},
      {" 20,5 100", 20, 0,
       "rodheat: warning: the last temperature could not be read from "
       "\",5\", so it is 0"},
      {"x", 0, 0,
       "rodheat: warning: the first temperature could not be read from "
       "\"x\", so it is 0" +
           kNoLast},
      {" abc 100", 0, 0,
       "rodheat: warning: the first temperature could not be read from "
       "\"abc\", so it is 0" +
           kNoLast},
      {"", 0, 0,
       "rodheat: warning: the first temperature could not be read: the "
       "input ended, so it is 0" +
           kNoLast},
      {" 12.5\n", 12.5, 0,
       "rodheat: warning: the last temperature could not be read: the input "
       "ended, so it is 0"},
      {" 12.5", 12.5, 0,
       "rodheat: warning: the last temperature could not be read: the input "
       "ended, so it is 0"},
      // What a failed read took is part of the text shown.
      {"e3 0 100", 0, 0,
       "rodheat: warning: the first temperature could not be read from "
       "\"e3\", so it is 0" +
           kNoLast},
      {" 1ex 5", 0, 0,
       "rodheat: warning: the first temperature could not be read from "
       "\"1ex\", so it is 0" +
           kNoLast},
      {" 1 --5", 1, 0,
       "rodheat: warning: the last temperature could not be read from "
       "\"--5\", so it is 0"},
      {" 1 inf", 1, 0,
       "rodheat: warning: the last temperature could not be read from "
       "\"inf\", so it is 0"},
      // Out of range: the largest double of its sign, and reading ends.
      {" 1e400 7", DBL_MAX, 0,
       "rodheat: warning: the first temperature \"1e400\" is out of range, so "
       "it is 1.79769e+308" +
           kNoLast},
      {" 3 -1e400", 3, -DBL_MAX,
       "rodheat: warning: the last temperature \"-1e400\" is out of range, so "
       "it is -1.79769e+308"},
      // Long and unprintable text is cut and escaped.
      {" 1 ,123456789012345678901234567890", 1, 0,
       "rodheat: warning: the last temperature could not be read from "
       "\",12345678901234567890123...\", so it is 0"},
      {" \x1b[2J\"\\", 0, 0,
       "rodheat: warning: the first temperature could not be read from "
       "\"\\x1B[2J\\\"\\\\\", so it is 0" +
           kNoLast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Reading reading = Read(c.text);
    EXPECT_EQ(reading.first, c.first);
    EXPECT_EQ(reading.last, c.last);
    EXPECT_EQ(reading.warning, c.warning);
  }
}

// The trail changes nothing the extractions see: the same values and the
// same stream state as without it, and the next character is the same.
TEST(TemperatureInput, TrailIsInvisibleToTheReads) {
  for (const char* text :
       {" 20 80 30", "1e400 5", " 1e 5", "abc", "", " 7", "-0 +3e-2x"}) {
    SCOPED_TRACE(text);
    std::istringstream plain(text);
    double plainFirst = 0, plainLast = 0;
    plain >> plainFirst >> plainLast;

    std::istringstream traced(text);
    double first = 0, last = 0;
    {
      rodheat::InputTrail trail(traced);
      traced >> first >> last;
    }
    EXPECT_EQ(std::memcmp(&first, &plainFirst, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&last, &plainLast, sizeof last), 0);
    EXPECT_EQ(traced.rdstate(), plain.rdstate());
    traced.clear();
    plain.clear();
    EXPECT_EQ(traced.get(), plain.get());
  }
}

}  // namespace
