// The platform interface on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform.h"

namespace rodheat {
namespace {

// [begin, end) of the whole blocks of `alignment` bytes (a power of two)
// inside [start, start + bytes); empty when there are none.
struct Interior {
  std::uintptr_t begin, end;
  bool empty() const { return end <= begin; }
};
Interior AlignedInterior(std::uintptr_t start, std::size_t bytes,
                         std::uintptr_t alignment) {
  return {(start + alignment - 1) & ~(alignment - 1),
          (start + bytes) & ~(alignment - 1)};
}

}  // namespace

void PrepareMemoryForFill(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
#ifdef MADV_HUGEPAGE
  const Interior huge = AlignedInterior(start, bytes, std::uintptr_t{1} << 21);
  if (!huge.empty()) {
    madvise(reinterpret_cast<void*>(huge.begin), huge.end - huge.begin,
            MADV_HUGEPAGE);
  }
#endif
#ifdef MADV_POPULATE_WRITE
  const Interior pages = AlignedInterior(
      start, bytes, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  if (!pages.empty()) {
    // Fails harmlessly (EINVAL) on kernels older than 5.14.
    madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin,
            MADV_POPULATE_WRITE);
  }
#endif
  (void)start;
  (void)bytes;
}

namespace {

// The file an interruption cuts back, and to what size. The handler reads
// the size only while the descriptor is set, and the size is written only
// while it is not, so the handler never sees half a 64-bit size.
volatile std::sig_atomic_t guardedDescriptor = -1;
volatile off_t guardedSize = 0;

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Cuts the guarded file back, then ends the process by the signal's own
// default action, so its parent sees the usual status. Async-signal-safe
// calls only.
extern "C" void OnInterrupt(int number) {
  const int fd = guardedDescriptor;
  if (fd >= 0) {
    while (ftruncate(fd, guardedSize) != 0 && errno == EINTR) {
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  // The signal is blocked while its handler runs: raised now, it is
  // delivered, with its default action, as soon as it is unblocked.
  raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace

ProcessStart InitProcess() {
  // Lowest numbers first, so that each open() lands on the number it mends.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  // Ignored from here on, so that a reader going away fails the write and
  // the run can still complete the result file; whether it was ignored
  // already decides how the run ends then.
  const bool pipeIgnored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  struct sigaction catcher {};
  catcher.sa_handler = OnInterrupt;
  sigemptyset(&catcher.sa_mask);
  // One interruption at a time: a second waits until the first has cut
  // the file, and then finds the process gone.
  for (const int number : kInterruptions) sigaddset(&catcher.sa_mask, number);
  for (const int number : kInterruptions) {
    struct sigaction old {};
    // A signal ignored from the start (nohup, a background job of a
    // script) is left ignored, as any program leaves it.
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(number, &catcher, nullptr);
  }
  return ProcessStart{!pipeIgnored};
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool IsBrokenPipe(int error) { return error == EPIPE; }

void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  raise(SIGPIPE);
}

namespace {

class PosixFiles final : public FileOperations {
 public:
  int Open(const char* path, FileMode mode, int* file) override {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                      (mode == FileMode::kTruncate ? O_TRUNC : O_APPEND);
    for (;;) {
      *file = open(path, flags, 0666);
      if (*file >= 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int Write(int file, const TextPiece* pieces, int count,
            std::size_t* written) override {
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
      if (errno != EINTR) return errno;
    }
  }

  int Size(int file, std::uint64_t* size) override {
    struct stat info {};
    if (fstat(file, &info) != 0) return errno;
    *size = static_cast<std::uint64_t>(info.st_size);
    return 0;
  }

  int Truncate(int file, std::uint64_t size) override {
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return EFBIG;
    }
    for (;;) {
      if (ftruncate(file, static_cast<off_t>(size)) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int Close(int file) override {
    // After EINTR the descriptor is gone all the same (Linux): no retry.
    return close(file) == 0 || errno == EINTR ? 0 : errno;
  }
};

}  // namespace

FileOperations& SystemFiles() {
  static PosixFiles files;
  return files;
}

int DescriptorOf(std::FILE* stream) { return fileno(stream); }

bool SameFile(int file, std::FILE* stream) {
  struct stat one {
  }, other{};
  return fstat(file, &one) == 0 && fstat(fileno(stream), &other) == 0 &&
         S_ISREG(one.st_mode) && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

void GuardFile(int file, std::uint64_t size) {
  guardedDescriptor = -1;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return;
  }
  guardedSize = static_cast<off_t>(size);
  guardedDescriptor = file;
}

void UnguardFile() { guardedDescriptor = -1; }

// The handler runs on the thread it interrupts, between two system calls
// of the write or inside one, which it never returns to.
void BeginGuardedWrite() {}
void EndGuardedWrite() {}

}  // namespace rodheat
