// The process set-up on Windows (MinGW-w64 and MSVC).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "process.h"
#include "process_state.h"
#include "status_line.h"
#include "windows_handle.h"

namespace rodheat {
namespace {

// The lock of the guarded file (ProcessState::guardLock). Windows runs the
// console's control handler on a thread of its own, so the main thread
// holds the lock while it changes the guard or writes to the file, and the
// handler takes it before it cuts: the cut never races a write.
PSRWLOCK GuardLock() {
  static_assert(sizeof(SRWLOCK) == sizeof(void*), "SRWLOCK is one pointer");
  return reinterpret_cast<PSRWLOCK>(&Process().guardLock);
}

// Ctrl-C, Ctrl-Break and a console closed under the program: the status
// line is erased first, as the person at the console sees it, then the
// file is cut back, if it is longer than where this run's row began (never
// made longer), and the process ends with the status Windows gives a
// program that Ctrl-C ends. The lock is not left again: the process ends
// inside it, and the main thread, waiting at its next write, never goes
// on.
BOOL WINAPI OnInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  ProcessState& process = Process();
  // Straight to the console, past the C runtime and its locks.
  const HANDLE status = HandleOf(process.statusDescriptor);
  if (status != nullptr) {
    char erase[kStatusEraseSize];
    const int size = StatusErase(process.statusLength, erase);
    DWORD written;
    WriteFile(status, erase, static_cast<DWORD>(size), &written, nullptr);
  }
  AcquireSRWLockExclusive(GuardLock());
  const HANDLE file = static_cast<HANDLE>(process.guardedHandle);
  LARGE_INTEGER now;
  if (file != nullptr && GetFileSizeEx(file, &now) &&
      now.QuadPart > static_cast<LONGLONG>(process.guardedSize)) {
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(process.guardedSize);
    if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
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
  // Standard input from a pipe or a file is read in binary mode: in text
  // mode the C runtime ends it at a Ctrl-Z byte (0x1A), where every other
  // system reads on, and the messages about what was read would differ. The
  // reader takes the CR of a CR LF as a blank either way. A console keeps
  // text mode, whose Ctrl-Z and Enter ends the typing as Windows users know.
  DWORD consoleMode;
  const HANDLE input = HandleOf(0);
  if (input != nullptr && GetConsoleMode(input, &consoleMode) == 0) {
    _setmode(0, _O_BINARY);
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

int TerminalColumns(std::FILE* stream) {
  const HANDLE handle = HandleOf(_fileno(stream));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == nullptr || !GetConsoleScreenBufferInfo(handle, &info)) {
    return 0;
  }
  // Lines wrap at the width of the screen buffer, which may be wider than
  // the window.
  return info.dwSize.X;
}

void EndAsBrokenPipe() {
  // Windows has no such ending: the caller exits with its own status.
}

void GuardFile(int file, std::uint64_t size) {
  AcquireSRWLockExclusive(GuardLock());
  Process().guardedHandle = HandleOf(file);
  Process().guardedSize = static_cast<std::int64_t>(size);
  ReleaseSRWLockExclusive(GuardLock());
}

void UnguardFile() {
  AcquireSRWLockExclusive(GuardLock());
  Process().guardedHandle = nullptr;
  ReleaseSRWLockExclusive(GuardLock());
}

void BeginGuardedWrite() { AcquireSRWLockExclusive(GuardLock()); }
void EndGuardedWrite() { ReleaseSRWLockExclusive(GuardLock()); }

}  // namespace rodheat
