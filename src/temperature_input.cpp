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

std::string TextReadFrom(const NumberRead& read) {
  std::string text = read.text;
  if (!read.cut && read.stop >= 0 && !IsBlank(read.stop)) {
    text += static_cast<char>(read.stop);
  }
  return text;
}

std::string QuotedRead(const std::string& text) { return Quoted(text, kShown); }

std::string WhereUnread(const NumberRead& failed) {
  if (failed.text.empty() && failed.stop < 0) return ": the input ended";
  // Nothing was taken: the character the number could not start with.
  if (failed.text.empty()) {
    return " at " + QuotedRead(std::string(1, static_cast<char>(failed.stop)));
  }
  return " from " + QuotedRead(TextReadFrom(failed));
}

bool StopsAtDecimalComma(const NumberRead& read) {
  return read.stop == ',' && read.lastTaken >= '0' && read.lastTaken <= '9';
}

std::string TemperatureWarning(bool isFirst, const NumberRead& failed,
                               int exponentDigits) {
  if (!failed.failed) return "";
  std::string warning = std::string("rodheat: warning: the ") +
                        (isFirst ? "first" : "last") + " temperature ";
  if (failed.outOfRange) {
    warning += QuotedRead(failed.text) + " is out of range, so it is " +
               Number(failed.value, exponentDigits);
  } else {
    warning += "could not be read" + WhereUnread(failed) + ", so it is 0";
  }
  if (isFirst) warning += ", and the last temperature is not read and is 0";
  return warning;
}

std::string ReadTemperatures(NumberReader& reader, double& first, double& last,
                             int exponentDigits) {
  if (!reader.ReadDouble(first)) {
    return TemperatureWarning(true, reader.last(), exponentDigits);
  }
  // "20,5" for the first temperature gives 20, and the last is then read
  // from the comma, where it fails; for the last it gives 20 without a
  // failure. Either way the decimal comma is told.
  const bool firstComma = StopsAtDecimalComma(reader.last());
  const std::string point = "; the decimal point is \".\"";
  if (!reader.ReadDouble(last)) {
    return TemperatureWarning(false, reader.last(), exponentDigits) +
           (firstComma ? point : "");
  }
  if (StopsAtDecimalComma(reader.last())) {
    return "rodheat: warning: the last temperature is " +
           Number(last, exponentDigits) + ", read up to \",\"" + point;
  }
  return "";
}

}  // namespace rodheat
