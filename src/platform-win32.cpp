// The platform interface on Windows (MinGW-w64 and MSVC).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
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

ProcessStart InitProcess() {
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
  return ProcessStart{true};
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

namespace {

// Why a write failed, as an errno value: the system's own error for it
// first, as the C runtime may fail without setting errno, or with one left
// from a call inside it.
int WriteError() {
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

class WindowsFiles final : public FileOperations {
 public:
  int Open(const char* path, FileMode mode, int* file) override {
    const int flags = _O_WRONLY | _O_CREAT | _O_TEXT | _O_NOINHERIT |
                      (mode == FileMode::kTruncate ? _O_TRUNC : _O_APPEND);
    errno = 0;
    *file = _open(path, flags, _S_IREAD | _S_IWRITE);
    return *file >= 0 ? 0 : (errno != 0 ? errno : EIO);
  }

  // The C runtime has no gathered write: the pieces go one after another.
  int Write(int file, const TextPiece* pieces, int count,
            std::size_t* written) override {
    *written = 0;
    for (int k = 0; k < count; ++k) {
      errno = 0;
      SetLastError(ERROR_SUCCESS);
      const int done =
          _write(file, pieces[k].data, static_cast<unsigned>(pieces[k].size));
      if (done < 0) return *written > 0 ? 0 : WriteError();
      *written += static_cast<std::size_t>(done);
      if (static_cast<std::size_t>(done) < pieces[k].size) return 0;
    }
    return 0;
  }

  int Size(int file, std::uint64_t* size) override {
    errno = 0;
    const __int64 length = _filelengthi64(file);
    if (length < 0) return errno != 0 ? errno : EIO;
    *size = static_cast<std::uint64_t>(length);
    return 0;
  }

  int Truncate(int file, std::uint64_t size) override {
    if (size >
        static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
      return EFBIG;
    }
    return _chsize_s(file, static_cast<__int64>(size));
  }

  int Close(int file) override {
    errno = 0;
    return _close(file) == 0 ? 0 : (errno != 0 ? errno : EIO);
  }
};

// The file under `handle` as its volume and file ID. The first way asks for
// the volume serial and file index; where that fails, as under Wine for a
// handle the process inherited from a POSIX shell (error 6), the second
// asks for the 128-bit file ID, and a volume serial of 0 there means that
// the volume could not be told (Wine again), not that it differs.
struct FileIdentity {
  ULONGLONG volume;
  unsigned char id[16];
};
bool IdentityByIndex(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity->volume = info.dwVolumeSerialNumber;
  std::memset(identity->id, 0, sizeof identity->id);
  const ULONGLONG index =
      (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  std::memcpy(identity->id, &index, sizeof index);
  return true;
}
bool IdentityById(HANDLE handle, FileIdentity* identity) {
  FILE_ID_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
    return false;
  }
  identity->volume = info.VolumeSerialNumber;
  static_assert(sizeof info.FileId == sizeof identity->id, "128-bit file ID");
  std::memcpy(identity->id, &info.FileId, sizeof identity->id);
  return true;
}

}  // namespace

FileOperations& SystemFiles() {
  static WindowsFiles files;
  return files;
}

int DescriptorOf(std::FILE* stream) { return _fileno(stream); }

bool SameFile(int file, std::FILE* stream) {
  const HANDLE one = HandleOf(file);
  const HANDLE other = HandleOf(_fileno(stream));
  if (one == nullptr || other == nullptr) return false;
  if (GetFileType(one) != FILE_TYPE_DISK ||
      GetFileType(other) != FILE_TYPE_DISK) {
    return false;
  }
  FileIdentity a, b;
  if (IdentityByIndex(one, &a) && IdentityByIndex(other, &b)) {
    return a.volume == b.volume && std::memcmp(a.id, b.id, sizeof a.id) == 0;
  }
  if (IdentityById(one, &a) && IdentityById(other, &b)) {
    const bool sameVolume =
        a.volume == b.volume || a.volume == 0 || b.volume == 0;
    return sameVolume && std::memcmp(a.id, b.id, sizeof a.id) == 0;
  }
  return false;
}

void GuardFile(int file, std::uint64_t size) {
  EnterCriticalSection(&guard.section);
  guardedFile = HandleOf(file);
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
