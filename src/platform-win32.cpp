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

void Add(MemoryFigures& figures, MemoryKind kind, std::uint64_t freeBytes) {
  if (figures.count == kMaxMemoryFigures) return;
  figures.figure[figures.count++] = {kind, freeBytes};
}

// The Windows handle under a C runtime descriptor, or nullptr.
HANDLE HandleOf(int fd) {
  if (fd < 0) return nullptr;
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

MemoryFigures ReadMemoryFigures() {
  MemoryFigures figures;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    // Windows commits every allocation against the commit limit (physical
    // memory and the page files), so what is left of it bounds an
    // allocation as much as the free physical memory does.
    const std::uint64_t physical = status.ullAvailPhys;
    const std::uint64_t commit = status.ullAvailPageFile;
    Add(figures, MemoryKind::kFreeMemory,
        commit < physical ? commit : physical);
    // The user-mode address space not yet reserved: about 2 GiB for a
    // 32-bit process (4 GiB when large-address aware on 64-bit Windows),
    // some 128 TiB for a 64-bit one.
    Add(figures, MemoryKind::kVirtualMemory, status.ullAvailVirtual);
  }
  return figures;
}

void PrepareMemoryForFill(void*, std::size_t) {
  // Windows gives a large allocation fresh zeroed pages on first touch and
  // has no advice that would make the fill cheaper.
}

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

}  // namespace rodheat
