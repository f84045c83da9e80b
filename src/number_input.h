// Reading the three numbers from standard input, character by character,
// by their own grammar: the same values, failures and next unread character
// with every C++ library, and nothing taken from the input or kept in
// memory beyond what the number itself needs.
#ifndef RODHEAT_NUMBER_INPUT_H
#define RODHEAT_NUMBER_INPUT_H

#include <cstddef>
#include <string>

namespace rodheat {

// Where a NumberReader takes its characters from, one at a time.
class CharacterSource {
 public:
  // The next character, as an unsigned char, without taking it; -1 where
  // the input ends.
  virtual int Peek() = 0;
  // Takes the character Peek gave.
  virtual void Take() = 0;
  // Why the input ended where Peek gave -1: the system's error (an errno
  // value) where it could not be read, 0 where it simply ended.
  virtual int error() const { return 0; }

 protected:
  ~CharacterSource() = default;
};

// What one read saw, for a message about it.
struct NumberRead {
  bool failed = false;
  // Failed on a number beyond the range of its type: int for a whole
  // number, double for a temperature (whose value is then the largest
  // finite double of its sign).
  bool outOfRange = false;
  // The value a temperature read gave, 0 when it gave none.
  double value = 0;
  // The characters the read took, past the blanks in front of them, at most
  // kKeptText of them; `cut` when it took more.
  std::string text;
  bool cut = false;
  // The last character the read took, kept or not, or -1 for none.
  int lastTaken = -1;
  // The character the read stopped at, which it looked at but left unread,
  // or -1 where the input ended.
  int stop = -1;
  // Where the input ended because it could not be read: the system's error.
  int readError = 0;
  // The input starts with a UTF-16 byte-order mark (FF FE or FE FF), as
  // PowerShell 5 writes its files: the first read took it and failed.
  bool utf16 = false;
};

// Whether `c` is one of the blanks skipped in front of a number (space, \t,
// \n, \v, \f, \r: those of the classic locale).
bool IsBlank(int c);

// Reads numbers from `source` as a stream's formatted extraction in the
// classic locale does (with the default flags):
// - blanks (space, \t, \n, \v, \f, \r) in front of a number are skipped;
// - a number ends at the first character that cannot continue it, and that
//   character is where the next read starts;
// - once a read has failed, or the input has ended, no read asks the source
//   for anything again;
// - a UTF-8 byte-order mark (EF BB BF) as the very first bytes of the input,
//   which some editors put before plain text, is skipped; a UTF-16 one fails
//   the first read (NumberRead::utf16). The first bytes of either, where
//   what follows them is no such mark, are taken as the first read's text,
//   which fails at the byte after them;
// - an input that cannot be read ends as at its end, with the system's
//   error in NumberRead::readError.
// A read asks the source for no character past the one it stops at, so it
// never waits for input beyond its number.
class NumberReader {
 public:
  // The most characters of a read kept for a message.
  static constexpr std::size_t kKeptText = 32;

  explicit NumberReader(CharacterSource& source) : source_(source) {}
  NumberReader(const NumberReader&) = delete;
  NumberReader& operator=(const NumberReader&) = delete;

  // An optional sign and decimal digits. Beyond the range of int, `value`
  // is INT_MAX or INT_MIN and the read fails; without a digit it is 0 and
  // the read fails. Returns whether the read succeeded; a read that did not
  // start (an earlier failure, or the end of input before a number) leaves
  // `value` as it was.
  bool ReadInt(int& value);

  // An optional sign, decimal digits with at most one point, and an
  // optional exponent ("e" or "E", an optional sign, digits), converted
  // with correct rounding. Text that is no such number gives 0 and fails
  // (so "1e", "-." and "inf" fail); beyond the range of double the value is
  // the largest finite double of its sign and the read fails; a value that
  // underflows is what rounding gives (0 or subnormal) and does not fail.
  // Returns and leaves `value` as ReadInt does.
  bool ReadDouble(double& value);

  // Whether a read has failed: every later one does nothing.
  bool failed() const { return failed_; }
  // What the last read saw.
  const NumberRead& last() const { return last_; }

 private:
  int Peek();
  void Take(int c);
  // Takes an optional sign; returns the character after it, unread.
  int TakeSign(bool* negative);
  int SkipBlanks();
  bool SkipByteOrderMark();
  template <typename Value>
  bool Start(Value* value);
  bool Fail();

  CharacterSource& source_;
  bool failed_ = false;
  bool ended_ = false;
  int readError_ = 0;     // why the input ended, as the source told
  bool started_ = false;  // a read has begun: the input's start is behind
  NumberRead last_;
};

}  // namespace rodheat

#endif
