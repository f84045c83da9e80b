// A stream buffer as the characters of a NumberReader, for the tests: a
// look is sgetc, a take sbumpc, so that a buffer of the tests' own can
// count what the reader asked of it.
#ifndef RODHEAT_TESTS_STREAMBUF_SOURCE_H
#define RODHEAT_TESTS_STREAMBUF_SOURCE_H

#include <streambuf>

#include "src/number_input.h"

namespace rodheat_test {

class StreambufSource final : public rodheat::CharacterSource {
 public:
  explicit StreambufSource(std::streambuf& buffer) : buffer_(buffer) {}
  int Peek() override {
    using Traits = std::streambuf::traits_type;
    const Traits::int_type c = buffer_.sgetc();
    if (Traits::eq_int_type(c, Traits::eof())) return -1;
    return static_cast<unsigned char>(Traits::to_char_type(c));
  }
  void Take() override { buffer_.sbumpc(); }

 private:
  std::streambuf& buffer_;
};

}  // namespace rodheat_test

#endif
