// The two temperatures read after the number of sections, and in words for
// a warning when one of them could not be read; the words for what a read
// saw, which the messages about the number of sections use too.
#ifndef RODHEAT_TEMPERATURE_INPUT_H
#define RODHEAT_TEMPERATURE_INPUT_H

#include <cstddef>
#include <string>

#include "number_input.h"

namespace rodheat {

// Reads the first and the last temperature from `reader`; the last is not
// read when the first fails. Returns the warning for a failed read, from
// what that read saw, or "" when both were read. A temperature whose digits
// ran straight into a comma (StopsAtDecimalComma) is told that the decimal
// point is ".": the first in the warning for the last, which then fails at
// the comma, the last in a warning of its own. `exponentDigits` is the
// number format's.
std::string ReadTemperatures(NumberReader& reader, double& first, double& last,
                             int exponentDigits);

// The warning for the temperature `failed` (the first one when `isFirst`),
// which could not be read; "" if it did not fail.
std::string TemperatureWarning(bool isFirst, const NumberRead& failed,
                               int exponentDigits);

// `text` as it may be shown between quotes on a terminal: printable ASCII
// as it is (with \ and " escaped), every other byte as \xHH, and cut to
// `most` characters of input, marked by "...".
std::string Quoted(const std::string& text, std::size_t most);

// What `read` took, followed by the character it stopped at unless that is
// a blank or the end of the input (or the text was cut): the word the
// number was read from, as far as it was looked at.
std::string TextReadFrom(const NumberRead& read);

// The text of a read between quotes, cut and escaped as for every message.
std::string QuotedRead(const std::string& text);

// Where a failed read could not go on, as the end of "... could not be
// read": ": the input ended", " at \"c\"" for a character no number starts
// with, or " from \"text\"" with TextReadFrom.
std::string WhereUnread(const NumberRead& failed);

// Whether the number `read` took ended in a digit and stopped at a comma,
// as a decimal comma would make it ("20,5"); what follows the comma is
// never looked at.
bool StopsAtDecimalComma(const NumberRead& read);

}  // namespace rodheat

#endif
