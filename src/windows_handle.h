// The Windows handle under a C runtime descriptor, for the Windows files of
// the system layer (files-win32.cpp, process-win32.cpp).
#ifndef RODHEAT_WINDOWS_HANDLE_H
#define RODHEAT_WINDOWS_HANDLE_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include <cstdint>

namespace rodheat {

// The handle under `fd`, or nullptr.
inline HANDLE HandleOf(int fd) {
  if (fd < 0) return nullptr;
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2) return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace rodheat

#endif
