// Standard input on Linux and other POSIX systems.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // tee
#endif
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "standard_input.h"

namespace rodheat {
namespace {

constexpr int kInput = 0;

// Waits until `fd` has something to read, where it was made non-blocking
// by whoever handed it over.
void AwaitInput(int fd) {
  struct pollfd wanted {};
  wanted.fd = fd;
  wanted.events = POLLIN;
  poll(&wanted, 1, -1);
}

// Reads up to `size` bytes of `fd` into `data`: the count, 0 at the end, or
// -1 with errno set.
ssize_t ReadSome(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, data, size);
    if (got >= 0) return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      AwaitInput(fd);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

// Takes `size` bytes out of `fd`, which holds them already, into `scratch`.
void Discard(int fd, char* scratch, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ReadSome(fd, scratch, size);
    if (got <= 0) return;
    size -= static_cast<std::size_t>(got);
  }
}

void CloseBoth(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

StandardInput::StandardInput() : way_(InputWay::kBytes) {
  if (lseek(kInput, 0, SEEK_CUR) != -1) {
    way_ = InputWay::kBlocks;
    return;
  }
#ifdef __linux__
  struct stat info {};
  if (fstat(kInput, &info) == 0 && S_ISFIFO(info.st_mode) &&
      pipe2(looks_, O_CLOEXEC) == 0) {
    way_ = InputWay::kLooks;
  }
#endif
}

StandardInput::~StandardInput() { CloseBoth(looks_); }

bool StandardInput::Refill() {
  if (way_ == InputWay::kBlocks || way_ == InputWay::kBytes) {
    const ssize_t got = ReadSome(
        kInput, buffer_, way_ == InputWay::kBlocks ? kBlock : std::size_t{1});
    next_ = 0;
    end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    if (got < 0) error_ = errno;
    return got > 0;
  }
#ifdef __linux__
  // Every byte looked at so far was taken: out of the pipe with them, and a
  // look at what follows them.
  Discard(kInput, buffer_, end_);
  next_ = end_ = 0;
  ssize_t copied;
  for (;;) {
    copied = tee(kInput, looks_[1], kBlock, 0);
    if (copied >= 0) break;
    if (errno == EAGAIN) {
      AwaitInput(kInput);
    } else if (errno != EINTR) {
      // A pipe tee cannot copy (EINVAL), or a system that refuses tee: a
      // byte at a time after all, where a read tells any error of its own.
      CloseBoth(looks_);
      way_ = InputWay::kBytes;
      return Refill();
    }
  }
  std::size_t have = 0;
  while (have < static_cast<std::size_t>(copied)) {
    const ssize_t got = ReadSome(looks_[0], buffer_ + have,
                                 static_cast<std::size_t>(copied) - have);
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  end_ = have;
  return have > 0;
#else
  return false;
#endif
}

void StandardInput::Leave() {
  switch (way_) {
    case InputWay::kBlocks:
      if (next_ < end_) {
        lseek(kInput, -static_cast<off_t>(end_ - next_), SEEK_CUR);
      }
      break;
    case InputWay::kLooks:
      Discard(kInput, buffer_, next_);
      break;
    case InputWay::kBytes:
      break;
  }
  next_ = end_ = 0;
}

}  // namespace rodheat
