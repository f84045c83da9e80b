// The two temperatures read after the number of sections, and what their
// reads saw, from which the warning about them is made.
#ifndef RODHEAT_TEMPERATURE_INPUT_H
#define RODHEAT_TEMPERATURE_INPUT_H

#include "number_input.h"

namespace rodheat {

// Whether a read that did not fail stopped at a character that is not a
// blank: its number ran straight into more text ("20,5", "0x10", "1e3" for
// a whole number), which the next read then starts at.
bool RanIntoText(const NumberRead& read);

// Whether the number `read` took ended in a digit and stopped at a comma,
// as a decimal comma would make it ("20,5"); what follows the comma is
// never looked at.
bool StopsAtDecimalComma(const NumberRead& read);

// What the reads of the two temperatures saw.
struct TemperaturesRead {
  NumberRead first;
  // The last temperature is read only when the first did not fail.
  bool lastRead = false;
  NumberRead last;

  // Whether the user is to be told about them: a read failed, or a number
  // ran into text.
  bool warns() const;
  // Whether one of them looks written with a decimal comma.
  bool decimalComma() const;
};

// Reads the first and the last temperature from `reader`; the last is not
// read when the first fails.
TemperaturesRead ReadTemperatures(NumberReader& reader, double& first,
                                  double& last);

}  // namespace rodheat

#endif
