// The file operations on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "files.h"

namespace rodheat {

bool IsBrokenPipe(int error) { return error == EPIPE; }

int SystemFileOperations::Open(const char* path, FileMode mode, int* file) {
  // With O_APPEND the system puts each write at the file's current end, so after a Truncate the
  // next row starts at the cut.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                    (mode == FileMode::kTruncate ? O_TRUNC : O_APPEND);
  for (;;) {
    *file = open(path, flags, 0666);
    if (*file >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int SystemFileOperations::Write(int file, const TextPiece* pieces, int count,
                                std::size_t* written) {
  // Room for the most pieces a caller may pass; `count` is not checked here, so it must stay
  // within kMostTextPieces.
  struct iovec parts[kMostTextPieces];
  for (int k = 0; k < count; ++k) {
    parts[k].iov_base = const_cast<char*>(pieces[k].data);
    parts[k].iov_len = pieces[k].size;
  }
  *written = 0;
  for (;;) {
    const ssize_t done = writev(file, parts, count);
    if (done >= 0) {
      *written = static_cast<std::size_t>(done);
      return 0;
    }
    // writev gives EINTR only when no byte was written, so repeating the whole gather duplicates
    // nothing.
    if (errno != EINTR) return errno;
  }
}

int SystemFileOperations::Size(int file, std::uint64_t* size) {
  struct stat info {};
  if (fstat(file, &info) != 0) return errno;
  *size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int SystemFileOperations::Truncate(int file, std::uint64_t size) {
  // Where off_t has 32 bits, a size of 2^31 or more would not survive the cast below, so it is
  // refused first.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return EFBIG;
  }
  for (;;) {
    if (ftruncate(file, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int SystemFileOperations::Close(int file) {
  // After EINTR the descriptor is gone all the same (Linux): no retry.
  return close(file) == 0 || errno == EINTR ? 0 : errno;
}

int DescriptorOf(std::FILE* stream) { return fileno(stream); }

bool SameFile(int file, std::FILE* stream) {
  // An inode number is unique only within its device, so both must match. The regular-file test
  // keeps a device such as a terminal, opened twice, from counting as one file.
  struct stat one {
  }, other{};
  return fstat(file, &one) == 0 && fstat(fileno(stream), &other) == 0 &&
         S_ISREG(one.st_mode) && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

}  // namespace rodheat
