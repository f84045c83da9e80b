#include "temperature_input.h"

#include <cfloat>
#include <cstdio>
#include <sstream>

#include "number_format.h"

namespace rodheat {
namespace {

// White space as the classic locale has it.
bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Shown of a text that could not be read; longer ones are cut.
constexpr std::size_t kShown = 24;

// What one temperature read did to the text in front of it.
struct ReadOutcome {
  bool failed = false;
  bool outOfRange = false;  // failed, with the largest double of its sign
  double value = 0;
  std::size_t start = 0;  // where its number was looked for, past white space
};

// Repeats one extraction on `replay`, exactly as the program made it.
ReadOutcome Replay(std::istringstream& replay, const std::string& text) {
  ReadOutcome outcome;
  // A read that ended at the end of the text leaves nothing after it (and
  // tellg() would fail).
  std::size_t start =
      replay.eof() ? text.size() : static_cast<std::size_t>(replay.tellg());
  while (start < text.size() &&
         IsSpace(static_cast<unsigned char>(text[start]))) {
    ++start;
  }
  outcome.start = start;
  replay >> outcome.value;
  outcome.failed = replay.fail();
  outcome.outOfRange =
      outcome.failed && (outcome.value == DBL_MAX || outcome.value == -DBL_MAX);
  return outcome;
}

std::string Word(const std::string& text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && !IsSpace(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return text.substr(start, end - start);
}

std::string Number(double value, int exponentDigits) {
  char text[kMaxNumberLength];
  return std::string(text, FormatNumber(value, exponentDigits, text));
}

}  // namespace

InputTrail::InputTrail(std::istream& in) : in_(in), source_(in.rdbuf()) {
  in_.rdbuf(this);
}

InputTrail::~InputTrail() {
  // rdbuf() also clears the state; the program's reads are over by now,
  // but the stream's state is kept for whoever looks at it.
  const std::ios_base::iostate state = in_.rdstate();
  in_.rdbuf(source_);
  in_.clear(state);
}

InputTrail::int_type InputTrail::underflow() { return source_->sgetc(); }

InputTrail::int_type InputTrail::uflow() {
  const int_type c = source_->sbumpc();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    taken_ += traits_type::to_char_type(c);
  }
  return c;
}

InputTrail::int_type InputTrail::pbackfail(int_type c) {
  const int_type back = source_->sungetc();
  if (!traits_type::eq_int_type(back, traits_type::eof()) && !taken_.empty()) {
    taken_.pop_back();
  }
  (void)c;
  return back;
}

std::streamsize InputTrail::showmanyc() { return source_->in_avail(); }

std::string InputTrail::RestOfWord(std::size_t most) {
  std::string rest;
  while (rest.size() < most) {
    const int_type c = source_->sgetc();
    if (traits_type::eq_int_type(c, traits_type::eof()) || IsSpace(c)) {
      break;
    }
    rest += traits_type::to_char_type(c);
    source_->sbumpc();
  }
  return rest;
}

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

std::string TemperatureWarning(const std::string& taken,
                               const std::string& rest, int exponentDigits) {
  const std::string text = taken + rest;
  std::istringstream replay(text);
  const ReadOutcome first = Replay(replay, text);
  ReadOutcome last;
  if (!first.failed) last = Replay(replay, text);
  if (!first.failed && !last.failed) return "";

  const ReadOutcome& failed = first.failed ? first : last;
  const char* const which = first.failed ? "first" : "last";
  const std::string word = Word(text, failed.start);
  std::string warning =
      std::string("rodheat: warning: the ") + which + " temperature ";
  if (failed.outOfRange) {
    warning += Quoted(word, kShown) + " is out of range, so it is " +
               Number(failed.value, exponentDigits);
  } else {
    warning += "could not be read";
    warning +=
        word.empty() ? ": the input ended" : " from " + Quoted(word, kShown);
    warning += ", so it is 0";
  }
  if (first.failed) {
    warning += ", and the last temperature is not read and is 0";
  }
  return warning;
}

}  // namespace rodheat
