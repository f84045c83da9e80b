// The figures of free memory that bound how large a run this process can
// take: read from /proc and the memory control groups on Linux
// (memory_figures-linux.cpp), from the memory status on Windows
// (memory_figures-win32.cpp). CMake builds the one that fits.
#ifndef RODHEAT_MEMORY_FIGURES_H
#define RODHEAT_MEMORY_FIGURES_H

#include <cstdint>

namespace rodheat {

// What a figure of free memory was measured against; the messages name it
// in words.
enum class MemoryKind {
  kFreeMemory,     // memory the system has available now
  kControlGroup,   // a control group's limit less its usage
  kAddressSpace,   // the address-space limit less the address space in use
  kDataSize,       // the data-size limit less the data in use
  kVirtualMemory,  // virtual memory free to this process (Windows)
  kAddressRange,   // what a pointer can still address (32-bit processes)
};

struct MemoryFigure {
  MemoryKind kind;
  std::uint64_t freeBytes;  // bytes this process may still take under it
};

constexpr int kMaxMemoryFigures = 8;
struct MemoryFigures {
  MemoryFigure figure[kMaxMemoryFigures];
  int count = 0;
  // A memory control group may bound this process, but its limit or usage
  // could not be read (the hierarchy not mounted here, a file not
  // readable): no figure stands for it, so the figures may say more than
  // the process can take.
  bool controlGroupUnread = false;
  // The memory the system has free could not be read (no /proc/meminfo,
  // or no MemAvailable in it): no figure stands for it, and the figures
  // may say more than the system can give.
  bool freeMemoryUnread = false;
};

// Every figure that bounds how much more memory this process can take now,
// each kind at most once (the tightest of its kind). Figures that cannot be
// read are left out; no limit gives no figure. Allocates nothing: it is
// called when memory may be short.
MemoryFigures ReadMemoryFigures();

// How many bytes the random placement of a process's mappings can take off
// a free stretch of its address space from one run to the next: where the
// address space is small enough for that to bound an allocation (a 32-bit
// process), the largest block found in one run may be refused in the next
// by up to this much. 0 for a 64-bit process.
std::uint64_t AddressLayoutSpread();

#ifdef _WIN32
// AddressLayoutSpread for a process whose pointers are `pointerBytes` wide.
std::uint64_t WindowsLayoutSpread(unsigned pointerBytes);
#else
// AddressLayoutSpread for a process whose pointers are `pointerBytes` wide,
// on a Linux kernel that places mappings at a random offset of
// 2^`randomBits` pages of `pageBytes` (kUnreadBits where the kernel's
// setting could not be read).
constexpr std::uint64_t kUnreadBits = ~std::uint64_t{0};
std::uint64_t LinuxLayoutSpread(unsigned pointerBytes, std::uint64_t randomBits,
                                std::uint64_t pageBytes);

// What the memory control groups of this process leave it: the least room
// of every level from its group up to the root that can be seen, or no
// bound (`bytes` all ones) if none has a limit; `unread` when a group that
// may hold a memory limit could not be read. Files are looked up under
// `root` ("" for the system itself): /proc/self/cgroup, and the
// hierarchies at /sys/fs/cgroup. Allocates nothing.
struct ControlGroupRoom {
  std::uint64_t bytes;
  bool unread;
};
ControlGroupRoom ReadControlGroupRoom(const char* root);

// Memory the system can give now, from `root`/proc/meminfo (as for
// ReadControlGroupRoom): MemAvailable, and under strict overcommit
// (`root`/proc/sys/vm/overcommit_memory is 2) no more than what is left of
// CommitLimit after Committed_AS. All ones (no bound) where neither can be
// read: what the system could free for the process cannot be known then,
// and the free pages alone (sysinfo) leave out the page cache, often the
// most of it. Allocates nothing.
std::uint64_t ReadFreeMemory(const char* root);

// What this process uses and may use, as read: the resource limits
// (kNoLimit where there is none) and the address space and data in use by
// /proc/self/status (kUnreadUse where that could not be read).
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
constexpr std::uint64_t kUnreadUse = ~std::uint64_t{0};
struct ProcessUse {
  unsigned pointerBytes;
  std::uint64_t addressSpaceLimit;
  std::uint64_t dataLimit;
  std::uint64_t addressSpaceUsed;  // VmSize
  std::uint64_t dataUsed;          // VmData
};

// Bytes this process can still map, at most `cap`: writable private
// memory (which the data-size limit counts), or address space alone.
using MappableFunction = std::uint64_t (*)(std::uint64_t cap, bool writable);

// Adds to `figures` what the limits leave of `use`, and the address space
// a 32-bit process has left. A use that cannot be true of this process
// (more than its pointers can address, or more data than address space)
// is not believed; where the use is not known, what a limit leaves is
// measured by `mappable` instead, and a 32-bit process is bounded by its
// whole address range, the most it could have left (and a limit at or
// beyond that range is not measured: the range's figure bounds as much).
void AddUseFigures(MemoryFigures& figures, const ProcessUse& use,
                   MappableFunction mappable);

// Bytes this process can still map now, at most `cap`, found by mapping
// them: stretch after stretch, each the longest the kernel grants, held
// until the next is found and then all given back. The kernel's own
// accounting bounds them: the address-space limit, the data-size limit for
// writable memory, and in a 32-bit process the free stretches of its
// address space. Nothing is touched, nor, but under strict overcommit,
// committed.
std::uint64_t MappableBytes(std::uint64_t cap, bool writable);
#endif

}  // namespace rodheat

#endif
