// The memory figures on Windows: the memory status of the system and of
// this process's address space.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "memory_figures.h"

namespace rodheat {
namespace {

void Add(MemoryFigures& figures, MemoryKind kind, std::uint64_t freeBytes) {
  if (figures.count == kMaxMemoryFigures) return;
  figures.figure[figures.count++] = {kind, freeBytes};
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

std::uint64_t WindowsLayoutSpread(unsigned pointerBytes) {
  if (pointerBytes >= sizeof(std::uint64_t)) return 0;
  // Windows starts a 32-bit process's heaps, stacks and other bottom-up
  // allocations at a random offset of up to 256 allocation granules of
  // 64 KiB (16 MiB); a free stretch between two such regions shrinks by at
  // most both offsets.
  return 2 * (std::uint64_t{256} << 16);
}

std::uint64_t AddressLayoutSpread() {
  return WindowsLayoutSpread(sizeof(void*));
}

}  // namespace rodheat
