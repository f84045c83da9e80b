// The two temperatures read after the number of sections, and in words for
// a warning when one of them could not be read.
#ifndef RODHEAT_TEMPERATURE_INPUT_H
#define RODHEAT_TEMPERATURE_INPUT_H

#include <cstddef>
#include <string>

#include "number_input.h"

namespace rodheat {

// Reads the first and the last temperature from `reader`; the last is not
// read when the first fails. Returns the warning for a failed read, from
// what that read saw, or "" when both were read. `exponentDigits` is the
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

}  // namespace rodheat

#endif
