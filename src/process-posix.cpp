// The process set-up on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "process.h"

namespace rodheat {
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

void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  raise(SIGPIPE);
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
