// The file operations on Windows (MinGW-w64 and MSVC).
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

#include "files.h"
#include "windows_handle.h"

namespace rodheat {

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

namespace {

// Why a write failed, as an errno value: the system's own error for it
// first, as the C runtime may fail without setting errno, or with one left
// from a call inside it.
int WriteError() {
  const DWORD system = GetLastError();
  switch (system) {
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
    case EINVAL:
      // With no error from the system, the C runtime's write was short:
      // the system wrote less than asked, as a disk that fills does (under
      // Wine, a disk with room for part of the write). Microsoft's C runtime
      // says ENOSPC for such a write; Wine's says EINVAL, and so do MinGW's
      // programs under Wine.
      return system == ERROR_SUCCESS ? ENOSPC : EINVAL;
    case ENOSPC:
    case EFBIG:
    case EACCES:
    case EBADF:
    case EPIPE:
      return errno;
    default:
      return EIO;
  }
}

}  // namespace

int SystemFileOperations::Open(const char* path, int* file) {
  // Appending, so that no write lands at an offset that another writer of
  // the file has left behind; emptied only once it is held (Lock).
  const int flags = _O_WRONLY | _O_CREAT | _O_TEXT | _O_NOINHERIT | _O_APPEND;
  errno = 0;
  const int opened = _open(path, flags, _S_IREAD | _S_IWRITE);
  if (opened >= 0) {
    // A standard descriptor left free (InitProcess could not hold it) is no
    // place for the file: the file moves above them.
    if (opened > 2) {
      *file = opened;
      return 0;
    }
    int moved = -1;
    int low[3];
    int lowCount = 0;
    low[lowCount++] = opened;
    // _dup takes the lowest free number: the free standard ones are taken
    // first, and let go again once the file is above them.
    while ((moved = _dup(opened)) >= 0 && moved <= 2 && lowCount < 3) {
      low[lowCount++] = moved;
    }
    const int error = errno != 0 ? errno : EMFILE;
    for (int k = 0; k < lowCount; ++k) _close(low[k]);
    if (moved <= 2) {
      if (moved >= 0) _close(moved);
      return error;
    }
    *file = moved;
    return 0;
  }
  const int error = errno != 0 ? errno : EIO;
  // Windows refuses to open a folder for writing as access denied: a
  // folder of that name in the way is told as such.
  const DWORD attributes = GetFileAttributesA(path);
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return error;
}

// Held by a lock on one byte far past any end the file can have, not on its
// content: Windows locks are binding on every other handle, and a lock on
// the rows would keep every other program from reading them during a run.
int SystemFileOperations::Lock(int file, bool wait) {
  const HANDLE handle = HandleOf(file);
  if (handle == nullptr) return EBADF;
  OVERLAPPED place{};
  place.Offset = 0xFFFFFFFE;
  place.OffsetHigh = 0x7FFFFFFF;
  const DWORD flags =
      LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handle, flags, 0, 1, 0, &place)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    return EAGAIN;
  }
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION
             ? ENOLCK
             : EIO;
}

// The C runtime has no gathered write: the pieces go one after another.
int SystemFileOperations::Write(int file, const TextPiece* pieces, int count,
                                std::size_t* written) {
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

int SystemFileOperations::Size(int file, std::uint64_t* size) {
  errno = 0;
  const __int64 length = _filelengthi64(file);
  if (length < 0) return errno != 0 ? errno : EIO;
  *size = static_cast<std::uint64_t>(length);
  return 0;
}

int SystemFileOperations::Truncate(int file, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
    return EFBIG;
  }
  return _chsize_s(file, static_cast<__int64>(size));
}

int SystemFileOperations::Close(int file) {
  errno = 0;
  return _close(file) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

namespace {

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

}  // namespace rodheat
