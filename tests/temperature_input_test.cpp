#include "src/temperature_input.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "tests/streambuf_source.h"

namespace {

// The text after the number of sections, read as the program reads it.
struct Reading {
  double first = 0, last = 0;
  rodheat::TemperaturesRead read;
  std::string rest;  // what was left unread
};

Reading Read(const std::string& text) {
  std::stringbuf source(text);
  rodheat_test::StreambufSource adapted(source);
  rodheat::NumberReader reader(adapted);
  Reading reading;
  reading.read = rodheat::ReadTemperatures(reader, reading.first, reading.last);
  reading.rest = source.str().substr(static_cast<std::size_t>(
      source.pubseekoff(0, std::ios_base::cur, std::ios_base::in)));
  return reading;
}

// What the warning about a reading is to tell, in one letter each: F the
// first read failed, f the first number ran into text; - the last was not
// read; L the last read failed, l the last number ran into text; , one of
// them looks written with a decimal comma. Empty: nothing to tell.
std::string Told(const rodheat::TemperaturesRead& read) {
  std::string told;
  if (read.first.failed) told += 'F';
  if (rodheat::RanIntoText(read.first)) told += 'f';
  if (!read.lastRead) told += '-';
  if (read.lastRead && read.last.failed) told += 'L';
  if (read.lastRead && rodheat::RanIntoText(read.last)) told += 'l';
  if (read.decimalComma()) told += ',';
  return told;
}

TEST(TemperatureInput, WhatIsReadAndWhatIsTold) {
  struct Case {
    std::string text;  // what follows the number of sections
    double first, last;
    const char* told;
  };
  const Case cases[] = {
      // Numbers that end at a blank or at the end: nothing to tell.
      {" 20 80", 20, 80, ""},
      {" 20 80\n", 20, 80, ""},
      {"\n20.5\n\n 80 and more", 20.5, 80, ""},  // never judged after it
      {".7 20 30", 0.7, 20, ""},
      {" 1 2 ,5", 1, 2, ""},
      // A read that fails: the first, and the last is not read.
      {"x", 0, 0, "F-"},
      {" abc 100", 0, 0, "F-"},
      {"", 0, 0, "F-"},
      {" 1ex 5", 0, 0, "F-"},
      {" ,5 1", 0, 0, "F-"},
      {" 1e400 7", DBL_MAX, 0, "F-"},
      {" 1e400,5", DBL_MAX, 0, "F-"},  // out of range: no word of a comma
      // The last read fails.
      {" 20 ,5 100", 20, 0, "L"},
      {" 1 inf", 1, 0, "L"},
      {" 12.5", 12.5, 0, "L"},
      {" 1 --5", 1, 0, "L"},
      {" 1 -1e400,5", 1, -DBL_MAX, "L"},
      {" 3 -1e400x", 3, -DBL_MAX, "L"},
      // A number that runs straight into text, which the next read starts
      // at: after digits, a comma is told as a decimal comma.
      {" 20,5 100", 20, 0, "fL,"},
      {" 1e5,5", 1e5, 0, "fL,"},
      {" " + std::string(40, '1') + ",", 1.1111111111111111e39, 0, "fL,"},
      {" 1.,5", 1, 0, "fL"},
      {" 0x10 5", 0, 0, "fL"},
      {" 20.5.3 7", 20.5, 0.3, "f"},
      {" 20.5.3x", 20.5, 0.3, "fl"},
      {" 0 20,5", 0, 20, "l,"},
      {" 0 -0,5", 0, -0.0, "l,"},
      {" 0 1e7,", 0, 1e7, "l,"},
      {" 0 0x10", 0, 0, "l"},
      {" 1 1.,5", 1, 1, "l"},
      {" 0 5\x1b[2J", 0, 5, "l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const Reading reading = Read(c.text);
    EXPECT_EQ(reading.first, c.first);
    EXPECT_EQ(reading.last, c.last);
    EXPECT_EQ(std::signbit(reading.last), std::signbit(c.last));
    EXPECT_EQ(Told(reading.read), c.told);
    EXPECT_EQ(reading.read.warns(), std::string(c.told) != "");
  }
}

// A number of sections followed by more text than a blank is told, and
// the temperatures are read from where it stopped; blanks or the end of
// the input after it, or a failed read, are not.
TEST(TemperatureInput, SectionsRanIntoText) {
  struct Case {
    std::string typed;
    bool ran;
  };
  const Case cases[] = {
      {"1e3", true},
      {"10.5", true},
      {"+05,", true},
      {"5\x1b[2J", true},
      {"5\"", true},
      {std::string(40, '0') + "7;", true},  // cut in what the read keeps
      {"5", false},
      {"5 0 100", false},
      {"5\t", false},
      {"5\r\n", false},
      {"99999999999x", false},  // failed: out of range
      {"\xA0"
       "5",
       false},  // failed: not read at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    std::stringbuf source(c.typed);
    rodheat_test::StreambufSource adapted(source);
    rodheat::NumberReader reader(adapted);
    int sections = 0;
    reader.ReadInt(sections);
    EXPECT_EQ(rodheat::RanIntoText(reader.last()), c.ran);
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

}  // namespace
