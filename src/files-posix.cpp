// The file operations on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "files.h"

namespace rodheat {

bool IsBrokenPipe(int error) { return error == EPIPE; }

int SystemFileOperations::Open(const char* path, int* file) {
  // Appending, so that no write lands at an offset that another writer of
  // the file has left behind; emptied only once it is held (Lock).
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  int opened;
  for (;;) {
    opened = open(path, flags, 0666);
    if (opened >= 0) break;
    if (errno != EINTR) return errno;
  }
  // A standard descriptor closed at start and not held open (InitProcess
  // could not) is no place for the file: what is meant for that stream
  // would land among the rows. The file moves above them.
  if (opened <= 2) {
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, 3);
    // EINVAL: the limit of open files allows no number above 2.
    const int error = errno == EINVAL ? EMFILE : errno;
    close(opened);
    if (moved < 0) return error;
    opened = moved;
  }
  *file = opened;
  return 0;
}

int SystemFileOperations::Lock(int file, bool wait) {
  // flock, not fcntl: its lock belongs to this open file, so that no other
  // descriptor of the file closed in the process lets it go.
  for (;;) {
    if (flock(file, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
    if (errno == EWOULDBLOCK) return EAGAIN;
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
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return EFBIG;
  }
  for (;;) {
    if (ftruncate(file, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) break;
  }
  // A device or a pipe in the file's place has no length to cut: as with
  // O_TRUNC, nothing happens to it.
  const int error = errno;
  struct stat info {};
  if (error == EINVAL && fstat(file, &info) == 0 && !S_ISREG(info.st_mode)) {
    return 0;
  }
  return error;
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
