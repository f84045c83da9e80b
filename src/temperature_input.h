// What became of the two temperatures read after the number of sections,
// in words for a warning when one of them could not be read.
#ifndef RODHEAT_TEMPERATURE_INPUT_H
#define RODHEAT_TEMPERATURE_INPUT_H

#include <istream>
#include <streambuf>
#include <string>

namespace rodheat {

// While it exists, `in` reads through it: every character the extractions
// take is passed on unchanged and also kept, so that a read that failed can
// be told in words afterwards. It asks the source for each character only
// when the extraction does, so it never waits for input the program would
// not have waited for.
class InputTrail : public std::streambuf {
 public:
  explicit InputTrail(std::istream& in);
  InputTrail(const InputTrail&) = delete;
  InputTrail& operator=(const InputTrail&) = delete;
  ~InputTrail() override;

  // Everything the extractions have taken so far.
  const std::string& taken() const { return taken_; }
  // Takes the rest of the word the next extraction would start at (up to
  // white space or the end of input), at most `most` characters, for a
  // message about a failed read; nothing after it is ever read.
  std::string RestOfWord(std::size_t most);

 protected:
  int_type underflow() override;
  int_type uflow() override;
  int_type pbackfail(int_type c) override;
  std::streamsize showmanyc() override;

 private:
  std::istream& in_;
  std::streambuf* source_;
  std::string taken_;
};

// The warning for two temperatures read, as `in >> first >> last` did,
// from `taken` (all that the extractions took) followed by `rest` (the
// rest of the word where a failed read stopped, empty at the end of input).
// Empty when both were read. `exponentDigits` is the number format's.
std::string TemperatureWarning(const std::string& taken,
                               const std::string& rest, int exponentDigits);

// `text` as it may be shown between quotes on a terminal: printable ASCII
// as it is (with \ and " escaped), every other byte as \xHH, and cut to
// `most` characters of input, marked by "...".
std::string Quoted(const std::string& text, std::size_t most);

}  // namespace rodheat

#endif
