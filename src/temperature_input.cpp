#include "temperature_input.h"

#include <cstdio>

#include "number_format.h"

namespace rodheat {
namespace {

// Shown of a text that could not be read; longer ones are cut, and the
// reader keeps more than this of a read, so a cut shows as one.
constexpr std::size_t kShown = 24;
static_assert(NumberReader::kKeptText > kShown,
              "the reader keeps enough of a read to show that it was cut");

bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

std::string Number(double value, int exponentDigits) {
  char text[kMaxNumberLength];
  return std::string(text, FormatNumber(value, exponentDigits, text));
}

}  // namespace

std::string Quoted(const std::string& text, std::size_t most) {
  std::string quoted = "\"";
  for (std::size_t k = 0; k < text.size() && k < most; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      quoted += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    }
  }
  if (text.size() > most) quoted += "...";
  return quoted + "\"";
}

std::string TemperatureWarning(bool isFirst, const NumberRead& failed,
                               int exponentDigits) {
  if (!failed.failed) return "";
  std::string warning = std::string("rodheat: warning: the ") +
                        (isFirst ? "first" : "last") + " temperature ";
  if (failed.outOfRange) {
    warning += Quoted(failed.text, kShown) + " is out of range, so it is " +
               Number(failed.value, exponentDigits);
  } else {
    warning += "could not be read";
    if (failed.text.empty() && failed.stop < 0) {
      warning += ": the input ended";
    } else if (failed.text.empty()) {
      // Nothing was taken: the character the number could not start with.
      warning += " at " +
                 Quoted(std::string(1, static_cast<char>(failed.stop)), kShown);
    } else {
      // What was taken, and the character that could not continue it
      // unless that ends the word anyway.
      std::string text = failed.text;
      if (!failed.cut && failed.stop >= 0 && !IsBlank(failed.stop)) {
        text += static_cast<char>(failed.stop);
      }
      warning += " from " + Quoted(text, kShown);
    }
    warning += ", so it is 0";
  }
  if (isFirst) warning += ", and the last temperature is not read and is 0";
  return warning;
}

std::string ReadTemperatures(NumberReader& reader, double& first, double& last,
                             int exponentDigits) {
  if (!reader.ReadDouble(first)) {
    return TemperatureWarning(true, reader.last(), exponentDigits);
  }
  if (!reader.ReadDouble(last)) {
    return TemperatureWarning(false, reader.last(), exponentDigits);
  }
  return "";
}

}  // namespace rodheat
