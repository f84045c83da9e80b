// Standard input as the characters of the number reader, read from its
// descriptor with a buffer of the program's own, so that whatever the reads
// did not take is left for the next program reading the same input, as in
// { rodheat; cat; } < file. standard_input-posix.cpp and
// standard_input-win32.cpp implement it, and CMake builds the one that fits.
#ifndef RODHEAT_STANDARD_INPUT_H
#define RODHEAT_STANDARD_INPUT_H

#include <cstddef>

#include "number_input.h"

namespace rodheat {

// How standard input is read, chosen once, from what it is.
enum class InputWay {
  // An input that can be set back (a file): read in blocks, and set back
  // to just after the last character taken once the reading is over.
  kBlocks,
  // A pipe whose bytes can be looked at without being taken (Linux: tee
  // into a pipe of the program's own; Windows: PeekNamedPipe): looked at
  // in blocks, and only what the reads took is taken from it.
  kLooks,
  // Anything else (a terminal or console, a socket, a pipe elsewhere or
  // one that cannot be looked into): one byte a read, as a shell's read
  // builtin does; the character a read stops at is taken from the input
  // with the number before it.
  kBytes,
};

class StandardInput final : public CharacterSource {
 public:
  // The bytes looked at in one read of a block.
  static constexpr std::size_t kBlock = 64 * 1024;

  // Reads descriptor 0.
  StandardInput();
  ~StandardInput();
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  int Peek() override {
    if (next_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(buffer_[next_]);
  }
  void Take() override { ++next_; }
  int error() const override { return error_; }

  // The reading is over: leaves standard input just after the last
  // character taken (kBytes: after the one the last read stopped at), so
  // that neither an interruption nor a reader going away later can leave
  // it anywhere else. Nothing is read after it.
  void Leave();

  InputWay way() const { return way_; }

 private:
  // Makes the next characters ready; false at the end of the input or on a
  // failed read (error_).
  bool Refill();

  InputWay way_;
  int error_ = 0;
  // buffer_[next_, end_) is looked at and not taken yet.
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  // kLooks on Linux: the pipe the looks are copied into, read end then
  // write end.
  int looks_[2] = {-1, -1};
  char buffer_[kBlock];
};

}  // namespace rodheat

#endif
