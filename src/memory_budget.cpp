#include "memory_budget.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <fstream>
#include <limits>
#include <string>

namespace rodheat {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kUnlimited;
  return static_cast<std::uint64_t>(pages) *
         static_cast<std::uint64_t>(pageSize);
}

// A limit file holds a byte count, or "max" for none (cgroup v2); v1 shows
// "no limit" as a huge number, which min() then ignores.
std::uint64_t ReadLimitFile(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t bytes = 0;
  if (in >> bytes) return bytes;
  return kUnlimited;
}

// The tightest limit in `file` on the way from the cgroup `path` up to the
// hierarchy's root `mount`.
std::uint64_t CgroupLimit(const std::string& mount, std::string path,
                          const char* file) {
  std::uint64_t limit = kUnlimited;
  for (;;) {
    limit = std::min(limit, ReadLimitFile(mount + path + "/" + file));
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || path.empty()) break;
    path.erase(slash);
  }
  return limit;
}

std::uint64_t ControlGroupMemory() {
  std::ifstream cgroups("/proc/self/cgroup");
  std::uint64_t limit = kUnlimited;
  std::string line;
  while (std::getline(cgroups, line)) {
    // "0::/path" for cgroup v2, "N:memory:/path" for the v1 memory controller.
    if (line.rfind("0::", 0) == 0) {
      limit = std::min(
          limit, CgroupLimit("/sys/fs/cgroup", line.substr(3), "memory.max"));
    } else {
      const std::string::size_type key = line.find(":memory:");
      if (key != std::string::npos) {
        limit = std::min(
            limit, CgroupLimit("/sys/fs/cgroup/memory", line.substr(key + 8),
                               "memory.limit_in_bytes"));
      }
    }
  }
  return limit;
}

std::uint64_t ResourceLimit(int resource) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kUnlimited;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t MemoryBudgetBytes() {
  return std::min({PhysicalMemory(), ControlGroupMemory(),
                   ResourceLimit(RLIMIT_AS), ResourceLimit(RLIMIT_DATA)});
}

std::int64_t MaxSections(std::uint64_t budgetBytes) {
  const std::uint64_t perSection = 2 * sizeof(double);
  const std::uint64_t byBytes =
      std::min<std::uint64_t>(budgetBytes,
                              std::numeric_limits<std::size_t>::max()) /
      perSection;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(byBytes, INT_MAX));
}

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

void PrepareProfileMemory(void* data, std::size_t bytes) {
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
