/*
 * Reads both temperatures in order through one reader, keeping each read's record for the warning
 * checks.
 */
#include "temperature_input.h"

namespace rodheat {

bool RanIntoText(const NumberRead& read) {
  // A negative stop is no character, so it never counts as text.
  return !read.failed && read.stop >= 0 && !IsBlank(read.stop);
}

// Ignores `failed`, so decimalComma() tests that first.
bool StopsAtDecimalComma(const NumberRead& read) {
  return read.stop == ',' && read.lastTaken >= '0' && read.lastTaken <= '9';
}

bool TemperaturesRead::warns() const {
  return first.failed || RanIntoText(first) ||
         (lastRead && (last.failed || RanIntoText(last)));
}

bool TemperaturesRead::decimalComma() const {
  return (!first.failed && StopsAtDecimalComma(first)) ||
         (lastRead && !last.failed && StopsAtDecimalComma(last));
}

TemperaturesRead ReadTemperatures(NumberReader& reader, double& first,
                                  double& last) {
  TemperaturesRead read;
  reader.ReadDouble(first);
  read.first = reader.last();
  if (read.first.failed) return read;
  read.lastRead = true;
  // After "20,5" this read starts at the comma, not at a second number.
  reader.ReadDouble(last);
  read.last = reader.last();
  return read;
}

}  // namespace rodheat
