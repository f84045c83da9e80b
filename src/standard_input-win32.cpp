// Standard input on Windows (MinGW-w64 and MSVC): a file is read in blocks
// and set back; a pipe or a console, which cannot be looked into without a
// wait of their own, a byte at a time.
#include <io.h>
#include <stdio.h>

#include <cerrno>
#include <climits>

#include "standard_input.h"
#include "windows_handle.h"

namespace rodheat {
namespace {

constexpr int kInput = 0;

}  // namespace

StandardInput::StandardInput() : way_(InputWay::kBytes) {
  const HANDLE input = HandleOf(kInput);
  if (input != nullptr && GetFileType(input) == FILE_TYPE_DISK &&
      _lseeki64(kInput, 0, SEEK_CUR) != -1) {
    way_ = InputWay::kBlocks;
  }
}

StandardInput::~StandardInput() = default;

bool StandardInput::Refill() {
  const unsigned size = way_ == InputWay::kBlocks ? kBlock : 1;
  int got;
  do {
    got = _read(kInput, buffer_, size);
  } while (got < 0 && errno == EINTR);
  next_ = 0;
  end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (got < 0) error_ = errno;
  return got > 0;
}

void StandardInput::Leave() {
  if (way_ == InputWay::kBlocks && next_ < end_) {
    _lseeki64(kInput, -static_cast<__int64>(end_ - next_), SEEK_CUR);
  }
  next_ = end_ = 0;
}

}  // namespace rodheat
