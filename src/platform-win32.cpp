// The platform interface on Windows (MinGW-w64 and MSVC).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <limits>

#include "platform.h"

namespace rodheat {
namespace {

// The Windows handle under a C runtime descriptor, or nullptr.
HANDLE HandleOf(int fd) {
  if (fd < 0) return nullptr;
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

void PrepareMemoryForFill(void*, std::size_t) {
  // Windows gives a large allocation fresh zeroed pages on first touch and
  // has no advice that would make the fill cheaper.
}

namespace {

// The file an interruption cuts back, and to what size. Windows runs the
// console's control handler on a thread of its own, so the main thread
// holds the lock while it changes these or writes to the file, and the
// handler takes it before it cuts: the cut never races a write.
struct GuardLock {
  CRITICAL_SECTION section;
  GuardLock() { InitializeCriticalSection(&section); }
} guard;
HANDLE guardedFile = nullptr;
std::uint64_t guardedSize = 0;

// Ctrl-C, Ctrl-Break and a console closed under the program: the file is
// cut back, and the process ends with the status Windows gives a program
// that Ctrl-C ends. The lock is not left again: the process ends inside
// it, and the main thread, waiting at its next write, never goes on.
BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  EnterCriticalSection(&guard.section);
  if (guardedFile != nullptr) {
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(guardedSize);
    if (SetFilePointerEx(guardedFile, size, nullptr, FILE_BEGIN)) {
      SetEndOfFile(guardedFile);
    }
  }
  // Not ExitProcess: it would flush the C runtime's streams, whose locks
  // the main thread may hold.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void InitProcess() {
  // A standard handle that is missing at start leaves its descriptor
  // unusable or free for the next file opened. Hold each on the null
  // device, the wrong way round, so that every use of it fails as on a
  // closed descriptor and no file the program opens takes its number.
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                          STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE standard = GetStdHandle(which[fd]);
    const bool missing = standard == nullptr ||
                         standard == INVALID_HANDLE_VALUE ||
                         HandleOf(fd) == nullptr;
    if (!missing) continue;
    const int held = _open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
    if (held < 0) continue;
    if (held != fd) {
      _dup2(held, fd);
      _close(held);
    }
    const HANDLE now = HandleOf(fd);
    if (now != nullptr) SetStdHandle(which[fd], now);
  }
  // Nothing to ignore: Windows sends no signal for a pipe without a reader
  // (the write fails) nor for a file that grows too large.
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
}

bool IsTerminal(std::FILE* stream) {
  // A console, not merely a character device: _isatty also holds for NUL.
  const HANDLE handle = HandleOf(_fileno(stream));
  DWORD mode;
  return handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

bool IsBrokenPipe(int error) {
  // The C runtime maps ERROR_BROKEN_PIPE to EPIPE, but a write to a pipe
  // whose reader has closed fails with ERROR_NO_DATA (under Wine
  // ERROR_PIPE_NOT_CONNECTED), which it maps to EINVAL: on a pipe, an errno
  // that a write gives for nothing else.
  if (error == EPIPE) return true;
  if (error != EINVAL) return false;
  const HANDLE handle = HandleOf(_fileno(stdout));
  return handle != nullptr && GetFileType(handle) == FILE_TYPE_PIPE;
}

void EndAsBrokenPipe() {
  // Windows has no such ending: the caller exits with its own status.
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
    errno = EFBIG;
    return false;
  }
  if (std::fflush(file) != 0) return false;
  const errno_t error = _chsize_s(_fileno(file), static_cast<__int64>(size));
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool FileSize(std::FILE* file, std::uint64_t* size) {
  const __int64 length = _filelengthi64(_fileno(file));
  if (length < 0) return false;
  *size = static_cast<std::uint64_t>(length);
  return true;
}

bool SameFile(std::FILE* first, std::FILE* second) {
  const HANDLE one = HandleOf(_fileno(first));
  const HANDLE other = HandleOf(_fileno(second));
  if (one == nullptr || other == nullptr) return false;
  if (GetFileType(one) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  return GetFileInformationByHandle(one, &a) &&
         GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void ClearWriteError() {
  errno = 0;
  SetLastError(ERROR_SUCCESS);
}

int WriteError() {
  // The C runtime's fwrite may fail without setting errno, or with one
  // left from a call inside it; the system's own error for the write is
  // the reason.
  switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    default:
      break;
  }
  switch (errno) {
    case ENOSPC:
    case EFBIG:
    case EACCES:
    case EBADF:
    case EPIPE:
    case EINVAL:
      return errno;
    default:
      return EIO;
  }
}

void GuardFile(std::FILE* file, std::uint64_t size) {
  EnterCriticalSection(&guard.section);
  guardedFile = HandleOf(_fileno(file));
  guardedSize = size;
  LeaveCriticalSection(&guard.section);
}

void UnguardFile() {
  EnterCriticalSection(&guard.section);
  guardedFile = nullptr;
  LeaveCriticalSection(&guard.section);
}

void BeginGuardedWrite() { EnterCriticalSection(&guard.section); }
void EndGuardedWrite() { LeaveCriticalSection(&guard.section); }

}  // namespace rodheat
