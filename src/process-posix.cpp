// The process set-up on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "process.h"
#include "process_state.h"
#include "status_line.h"

namespace rodheat {
namespace {

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Writes `size` bytes to `fd`, as far as it goes.
void WriteOut(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

// Erases the status line, if one is shown, and then cuts the guarded file
// back, then ends the process by the signal's own default action, so its
// parent sees the usual status. The erase comes first, as the person at
// the terminal sees it; the cut only ever shortens the file, to the size
// where this run's row began, and never makes it longer than it is now.
// Async-signal-safe calls only, on the process record's facts alone.
extern "C" void OnInterrupt(int number) {
  const int savedErrno = errno;
  ProcessState& process = Process();
  const int status = process.statusDescriptor;
  if (status >= 0) {
    // The line is written whole at each step and flushed, so nothing of
    // it waits in the stream's buffer.
    char erase[kStatusEraseSize];
    WriteOut(
        status, erase,
        static_cast<std::size_t>(StatusErase(process.statusLength, erase)));
  }
  const int fd = process.guardedDescriptor;
  if (fd >= 0) {
    const off_t rowStart = static_cast<off_t>(process.guardedSize);
    struct stat now {};
    if (fstat(fd, &now) == 0 && now.st_size > rowStart) {
      while (ftruncate(fd, rowStart) != 0 && errno == EINTR) {
      }
    }
  }
  errno = savedErrno;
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
  // Held by an end of a pipe, which needs no file system (an empty root
  // has no /dev/null): the read end for standard output and error, the
  // write end for standard input, so that every use fails with EBADF as on
  // a closed descriptor. pipe() takes the lowest free numbers, so the
  // lowest closed one gets one end; lowest numbers first.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int ends[2];
    if (pipe(ends) != 0) continue;
    const int wanted = fd == 0 ? ends[1] : ends[0];
    if (wanted != fd) dup2(wanted, fd);
    for (const int end : ends) {
      if (end != fd) close(end);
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

int TerminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  raise(SIGPIPE);
}

void GuardFile(int file, std::uint64_t size) {
  ProcessState& process = Process();
  process.guardedDescriptor = -1;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return;
  }
  process.guardedSize = static_cast<std::int64_t>(size);
  process.guardedDescriptor = file;
}

void UnguardFile() { Process().guardedDescriptor = -1; }

// The handler runs on the thread it interrupts, between two system calls
// of the write or inside one, which it never returns to.
void BeginGuardedWrite() {}
void EndGuardedWrite() {}

}  // namespace rodheat
