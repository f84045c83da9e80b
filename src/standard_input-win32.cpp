// Standard input on Windows (MinGW-w64 and MSVC): a file is read in blocks
// and set back; a pipe is looked into with PeekNamedPipe, and only what the
// reads took is read from it; a console (in text mode, where the C runtime
// ends the typing at Ctrl-Z) a byte at a time.
#include <io.h>
#include <stdio.h>

#include <cerrno>

#include "standard_input.h"
#include "windows_handle.h"

namespace rodheat {
namespace {

constexpr int kInput = 0;

// How long a look at an empty pipe waits before it looks again: a pipe
// gives no way to wait for its bytes without taking them.
constexpr DWORD kPipeWaitMilliseconds = 1;

// Takes `size` bytes out of the pipe `pipe`, which holds them already,
// into `scratch`.
void Discard(HANDLE pipe, char* scratch, std::size_t size) {
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, scratch, static_cast<DWORD>(size), &got, nullptr) ||
        got == 0) {
      return;
    }
    size -= got;
  }
}

}  // namespace

StandardInput::StandardInput() : way_(InputWay::kBytes) {
  const HANDLE input = HandleOf(kInput);
  if (input == nullptr) return;
  const DWORD type = GetFileType(input);
  if (type == FILE_TYPE_DISK && _lseeki64(kInput, 0, SEEK_CUR) != -1) {
    way_ = InputWay::kBlocks;
  } else if (type == FILE_TYPE_PIPE) {
    way_ = InputWay::kLooks;
  }
}

StandardInput::~StandardInput() = default;

bool StandardInput::Refill() {
  if (way_ == InputWay::kLooks) {
    const HANDLE pipe = HandleOf(kInput);
    // Every byte looked at so far was taken: out of the pipe with them, and
    // a look at what follows them.
    Discard(pipe, buffer_, end_);
    next_ = end_ = 0;
    for (;;) {
      DWORD got = 0;
      if (!PeekNamedPipe(pipe, buffer_, static_cast<DWORD>(kBlock), &got,
                         nullptr, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return false;  // its end
        // A pipe that cannot be looked into: a byte at a time after all.
        way_ = InputWay::kBytes;
        return Refill();
      }
      if (got > 0) {
        end_ = got;
        return true;
      }
      Sleep(kPipeWaitMilliseconds);
    }
  }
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
  } else if (way_ == InputWay::kLooks) {
    Discard(HandleOf(kInput), buffer_, next_);
  }
  next_ = end_ = 0;
}

}  // namespace rodheat
