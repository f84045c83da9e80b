// Advice on memory about to be filled, on Linux and other POSIX systems.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "memory_fill.h"

namespace rodheat {
namespace {

// [begin, end) of the whole blocks of `alignment` bytes (a power of two)
// inside [start, start + bytes); empty when there are none.
struct Interior {
  std::uintptr_t begin, end;
  bool empty() const { return end <= begin; }
};
Interior AlignedInterior(std::uintptr_t start, std::size_t bytes,
                         std::uintptr_t alignment) {
  return {(start + alignment - 1) & ~(alignment - 1),
          (start + bytes) & ~(alignment - 1)};
}

}  // namespace

void PrepareMemoryForFill(void* data, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
#ifdef MADV_HUGEPAGE
  const Interior huge = AlignedInterior(start, bytes, std::uintptr_t{1} << 21);
  if (!huge.empty()) {
    madvise(reinterpret_cast<void*>(huge.begin), huge.end - huge.begin,
            MADV_HUGEPAGE);
  }
#endif
#ifdef MADV_POPULATE_WRITE
  const Interior pages = AlignedInterior(
      start, bytes, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  if (!pages.empty()) {
    // Fails harmlessly (EINVAL) on kernels older than 5.14.
    madvise(reinterpret_cast<void*>(pages.begin), pages.end - pages.begin,
            MADV_POPULATE_WRITE);
  }
#endif
  (void)start;
  (void)bytes;
}

}  // namespace rodheat
