// The memory figures on Linux: /proc, the memory control groups and the
// resource limits. The text of the system's files is taken apart with
// std::string_view, which allocates nothing: the figures are read when
// memory may be short.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "memory_figures.h"

namespace rodheat {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Small text files of the system (/proc, /sys), read whole into a buffer on
// the stack of `Capacity` bytes. A file longer than the buffer is cut, which
// loses only lines these readers do not use.
template <std::size_t Capacity = 8192>
class SmallFile {
 public:
  explicit SmallFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    while (length_ < sizeof text_) {
      const ssize_t got = read(fd, text_ + length_, sizeof text_ - length_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length_ += static_cast<std::size_t>(got);
    }
    close(fd);
  }
  SmallFile(const SmallFile&) = delete;
  SmallFile& operator=(const SmallFile&) = delete;

  // Whether the file was opened and held something.
  bool ok() const { return length_ > 0; }
  // errno of a failed open; 0 if it opened.
  int error() const { return error_; }
  std::string_view text() const { return {text_, length_}; }

 private:
  // The counts before the text: a short file then touches only the first
  // stack page of the buffer, not its last one too.
  std::size_t length_ = 0;
  int error_ = 0;
  char text_[Capacity];
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number that starts `text`, after spaces and tabs, or kNone if there
// is none or it does not fit in 64 bits.
std::uint64_t LeadingNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos || !IsDigit(text[start])) return kNone;
  std::uint64_t value = 0;
  for (std::size_t k = start; k < text.size() && IsDigit(text[k]); ++k) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[k] - '0');
    if (value > (kNone - digit) / 10) return kNone;
    value = value * 10 + digit;
  }
  return value;
}

// The line of `text` that `at` starts in, without its newline, and moves
// `at` to the start of the next line (past the end after the last one).
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  const std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

// The number after `name` on the first line of `file` that starts with
// it, or kNone. `name` carries its own separator ("VmSize:",
// "inactive_file ").
std::uint64_t Field(const SmallFile<>& file, std::string_view name) {
  const std::string_view text = file.text();
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = NextLine(text, at);
    if (line.substr(0, name.size()) == name) {
      return LeadingNumber(line.substr(name.size()));
    }
  }
  return kNone;
}

// The value of a "Name:   123 kB" line in bytes, or kNone.
std::uint64_t KilobyteField(const SmallFile<>& file, std::string_view name) {
  const std::uint64_t kib = Field(file, name);
  return kib == kNone || kib > kNone / 1024 ? kNone : kib * 1024;
}

// A file of one number ("123\n", or a word such as "max\n"): 20 digits and
// a newline fit, so its buffer is small, and the stack pages the figures
// touch are few.
using NumberText = SmallFile<32>;

std::uint64_t NumberFile(const char* path) {
  const NumberText file(path);
  return file.ok() ? LeadingNumber(file.text()) : kNone;
}

std::uint64_t Left(std::uint64_t limit, std::uint64_t used) {
  return used >= limit ? 0 : limit - used;
}

// A path of at most 4095 characters, the parts one after the other. False
// if it would be longer.
constexpr std::size_t kPathSize = 4096;
bool JoinPath(char (&path)[kPathSize],
              std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (const std::string_view part : parts) {
    if (part.size() >= kPathSize - length) return false;
    std::memcpy(path + length, part.data(), part.size());
    length += part.size();
  }
  path[length] = '\0';
  return true;
}

// Whether `word` is one of the words of `text`, which blanks and newlines
// separate.
bool HasWord(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end =
        std::min(text.find_first_of(" \n", at), text.size());
    if (text.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// Whether `list`, names separated by commas, holds `name`.
bool InList(std::string_view list, std::string_view name) {
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(',', at), list.size());
    if (list.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

// The files of a memory controller's hierarchy, by the version of the
// control groups.
struct MemoryFiles {
  std::string_view limit;
  std::string_view usage;
  std::string_view inactiveField;  // in memory.stat
};
MemoryFiles FilesOfVersion(int version) {
  if (version == 1) {
    return {"/memory.limit_in_bytes", "/memory.usage_in_bytes",
            "total_inactive_file "};
  }
  return {"/memory.max", "/memory.current", "inactive_file "};
}

// The least room left on the way from the control group `path` (absolute
// within the hierarchy mounted at `mount`) up to its root: every level's
// limit less its usage. Usage counts the page cache of files the group
// wrote, result files among them; the part of it not in use
// (`inactiveField` of memory.stat) is given back before the group runs
// short, so it is not counted. A level without a limit ("max" in v2, a
// huge number in v1, no limit file where v2 has the controller off) leaves
// no bound; a limit file that is there but cannot be read, or a limit
// without a readable usage, makes the room unread. `limitsRead` counts the
// levels whose limit file was read.
ControlGroupRoom LevelsRoom(std::string_view mount, std::string_view path,
                            const MemoryFiles& files, int* limitsRead) {
  ControlGroupRoom room = {kNone, false};
  for (;;) {
    char file[kPathSize];
    if (!JoinPath(file, {mount, path, files.limit})) {
      room.unread = true;
      return room;
    }
    const NumberText limitText(file);
    if (limitText.ok()) {
      ++*limitsRead;
    } else if (limitText.error() != ENOENT) {
      room.unread = true;
    }
    const std::uint64_t limit =
        limitText.ok() ? LeadingNumber(limitText.text()) : kNone;
    // v1 shows "no limit" as a number near 2^63.
    if (limit != kNone && limit < (std::uint64_t{1} << 62)) {
      std::uint64_t usage = kNone;
      if (JoinPath(file, {mount, path, files.usage})) usage = NumberFile(file);
      if (usage != kNone && JoinPath(file, {mount, path, "/memory.stat"})) {
        const std::uint64_t inactive =
            Field(SmallFile(file), files.inactiveField);
        if (inactive != kNone) usage = Left(usage, inactive);
      }
      if (usage == kNone) {
        room.unread = true;
      } else if (Left(limit, usage) < room.bytes) {
        room.bytes = Left(limit, usage);
      }
    }
    // Up one level; the empty path is the root, read last.
    if (path.empty()) break;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) break;
    path = path.substr(0, slash);
  }
  return room;
}

}  // namespace

ControlGroupRoom ReadControlGroupRoom(const char* root) {
  ControlGroupRoom room = {kNone, false};
  char file[kPathSize];
  if (!JoinPath(file, {root, "/proc/self/cgroup"})) {
    room.unread = true;
    return room;
  }
  const SmallFile cgroups(file);
  if (!cgroups.ok()) {
    // A kernel without control groups has no such file in a /proc that is
    // there; otherwise it cannot be told whether a group applies.
    room.unread =
        !(cgroups.error() == ENOENT && JoinPath(file, {root, "/proc/self"}) &&
          access(file, F_OK) == 0);
    return room;
  }
  // "0::/path" for cgroup v2; "N:memory:/path" (the controller possibly
  // among others, "N:a,memory:/path") for the v1 memory controller.
  std::string_view v1Path, v2Path;
  bool v1 = false, v2 = false;
  const std::string_view text = cgroups.text();
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = NextLine(text, at);
    const std::size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers =
        line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      v2Path = path;
      v2 = true;
    }
    if (InList(controllers, "memory")) {
      v1Path = path;
      v1 = true;
    }
  }

  char mount[kPathSize];
  int limitsRead = 0;
  if (v1) {
    // The memory controller is in a v1 hierarchy, and so in no other. Every
    // level of it has a limit file, the root too: when none can be read, the
    // hierarchy cannot be seen here.
    if (!JoinPath(mount, {root, "/sys/fs/cgroup/memory"})) {
      room.unread = true;
      return room;
    }
    room = LevelsRoom(mount, v1Path, FilesOfVersion(1), &limitsRead);
    if (limitsRead == 0) room.unread = true;
    return room;
  }
  if (!v2) return room;  // no memory controller anywhere
  // The unified hierarchy is at /sys/fs/cgroup, or at /sys/fs/cgroup/unified
  // beside v1 hierarchies. Each of its groups has cgroup.controllers; the
  // root's names memory when the controller is in this hierarchy at all.
  for (const std::string_view at :
       {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    if (!JoinPath(mount, {root, at}) ||
        !JoinPath(file, {mount, "/cgroup.controllers"})) {
      continue;
    }
    const SmallFile controllers(file);
    if (!controllers.ok()) continue;
    if (!HasWord(controllers.text(), "memory")) return room;
    // The group's own directory must be there, or the levels read are not
    // the ones that bound this process.
    if (!JoinPath(file, {mount, v2Path, "/cgroup.controllers"}) ||
        !SmallFile(file).ok()) {
      room.unread = true;
      return room;
    }
    return LevelsRoom(mount, v2Path, FilesOfVersion(2), &limitsRead);
  }
  room.unread = true;
  return room;
}

namespace {

std::uint64_t ResourceLimit(int resource) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kNone;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

std::uint64_t ReadFreeMemory(const char* root) {
  char path[kPathSize];
  if (!JoinPath(path, {root, "/proc/meminfo"})) return kNone;
  const SmallFile meminfo(path);
  std::uint64_t free = KilobyteField(meminfo, "MemAvailable:");
  if (JoinPath(path, {root, "/proc/sys/vm/overcommit_memory"}) &&
      NumberFile(path) == 2) {
    const std::uint64_t limit = KilobyteField(meminfo, "CommitLimit:");
    const std::uint64_t committed = KilobyteField(meminfo, "Committed_AS:");
    if (limit != kNone && committed != kNone) {
      const std::uint64_t left = Left(limit, committed);
      if (left < free) free = left;
    }
  }
  return free;
}

namespace {

void Add(MemoryFigures& figures, MemoryKind kind, std::uint64_t freeBytes) {
  if (freeBytes == kNone || figures.count == kMaxMemoryFigures) return;
  figures.figure[figures.count++] = {kind, freeBytes};
}

// The most stretches MappableBytes holds at once: a 32-bit address space
// has a free stretch between each two of its few dozen mappings; past
// these, the rest is left uncounted.
constexpr int kMaxStretches = 64;

}  // namespace

void AddUseFigures(MemoryFigures& figures, const ProcessUse& use,
                   MappableFunction mappable) {
  // The bytes a pointer can address: 4 GiB for a 32-bit process; nothing
  // a 64-bit one could use comes near its 16 EiB.
  const std::uint64_t range = use.pointerBytes < sizeof(std::uint64_t)
                                  ? std::uint64_t{1} << (8 * use.pointerBytes)
                                  : kNone;
  // Under qemu-user, /proc/self/status is the emulator's own: a 32-bit
  // program is shown the host process's use, gigabytes beyond its range.
  const auto believed = [range](std::uint64_t used) {
    return used == kUnreadUse || (range != kNone && used > range) ? kUnreadUse
                                                                  : used;
  };
  const std::uint64_t addressSpaceUsed = believed(use.addressSpaceUsed);
  // The data are part of the address space: a file that shows more of them
  // than of all it maps, or whose address space is not believed, is not
  // this process's either.
  const std::uint64_t dataUsed =
      addressSpaceUsed == kUnreadUse || use.dataUsed > addressSpaceUsed
          ? kUnreadUse
          : use.dataUsed;
  // Measured, a limit at or beyond a 32-bit range would find the range's
  // free stretches and call them its own: the range's figure stands for
  // those.
  if (use.addressSpaceLimit != kNoLimit) {
    if (addressSpaceUsed != kUnreadUse) {
      Add(figures, MemoryKind::kAddressSpace,
          Left(use.addressSpaceLimit, addressSpaceUsed));
    } else if (use.addressSpaceLimit < range) {
      Add(figures, MemoryKind::kAddressSpace,
          mappable(use.addressSpaceLimit, false));
    }
  }
  if (use.dataLimit != kNoLimit) {
    if (dataUsed != kUnreadUse) {
      Add(figures, MemoryKind::kDataSize, Left(use.dataLimit, dataUsed));
    } else if (use.dataLimit < range) {
      Add(figures, MemoryKind::kDataSize, mappable(use.dataLimit, true));
    }
  }
  if (range != kNone) {
    Add(figures, MemoryKind::kAddressRange,
        addressSpaceUsed != kUnreadUse ? Left(range, addressSpaceUsed) : range);
  }
}

std::uint64_t MappableBytes(std::uint64_t cap, bool writable) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  const std::uint64_t page =
      pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_NONE;
  // Where the kernel can place them, as if for an allocation; MAP_NORESERVE
  // keeps them out of the commit charge (but for strict overcommit, which
  // then bounds them too).
  const auto map = [protection, page](std::uint64_t pages) {
    if (pages > std::numeric_limits<std::size_t>::max() / page) {
      return MAP_FAILED;
    }
    return mmap(nullptr, static_cast<std::size_t>(pages * page), protection,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  };
  void* held[kMaxStretches];
  std::uint64_t heldPages[kMaxStretches];
  int count = 0;
  std::uint64_t total = 0;
  while (count < kMaxStretches) {
    // The longest stretch of at most `high` pages: `low` pages map, more
    // than `high` are not tried.
    std::uint64_t low = 0;
    std::uint64_t high = (cap - total) / page;
    if (high == 0) break;
    void* stretch = map(high);
    if (stretch != MAP_FAILED) {
      low = high;
    } else {
      --high;
      while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        void* const probe = map(middle);
        if (probe == MAP_FAILED) {
          high = middle - 1;
        } else {
          munmap(probe, static_cast<std::size_t>(middle * page));
          low = middle;
        }
      }
      stretch = low > 0 ? map(low) : MAP_FAILED;
    }
    if (stretch == MAP_FAILED) break;
    held[count] = stretch;
    heldPages[count++] = low;
    total += low * page;
  }
  for (int k = 0; k < count; ++k) {
    munmap(held[k], static_cast<std::size_t>(heldPages[k] * page));
  }
  return total;
}

MemoryFigures ReadMemoryFigures() {
  MemoryFigures figures;
  const std::uint64_t free = ReadFreeMemory("");
  Add(figures, MemoryKind::kFreeMemory, free);
  figures.freeMemoryUnread = free == kNone;
  const ControlGroupRoom group = ReadControlGroupRoom("");
  Add(figures, MemoryKind::kControlGroup, group.bytes);
  figures.controlGroupUnread = group.unread;

  // What the process uses counts only under a limit of its own, or in a
  // 32-bit address space; the kernel takes a while to make
  // /proc/self/status, so it is read only then.
  ProcessUse use = {sizeof(void*), ResourceLimit(RLIMIT_AS),
                    ResourceLimit(RLIMIT_DATA), kUnreadUse, kUnreadUse};
  if (use.addressSpaceLimit == kNoLimit && use.dataLimit == kNoLimit &&
      use.pointerBytes >= sizeof(std::uint64_t)) {
    return figures;
  }
  const SmallFile status("/proc/self/status");
  use.addressSpaceUsed = KilobyteField(status, "VmSize:");
  use.dataUsed = KilobyteField(status, "VmData:");
  AddUseFigures(figures, use, MappableBytes);
  return figures;
}

std::uint64_t LinuxLayoutSpread(unsigned pointerBytes, std::uint64_t randomBits,
                                std::uint64_t pageBytes) {
  if (pointerBytes >= sizeof(std::uint64_t)) return 0;
  // The kernel puts the executable and the base of the other mappings each
  // at a random offset of 2^bits pages (mmap_rnd_compat_bits for a 32-bit
  // process on a 64-bit kernel, mmap_rnd_bits on a 32-bit one), and the
  // heap's start up to 32 MiB past the executable's end. A free stretch
  // between two of them shrinks by at most the sum of their movements: two
  // offsets and the heap's. Where the bits cannot be read, the most a
  // kernel allows a 32-bit process, 16, is assumed.
  const std::uint64_t bits = randomBits > 16 ? 16 : randomBits;
  return 2 * (pageBytes << bits) + (std::uint64_t{32} << 20);
}

std::uint64_t AddressLayoutSpread() {
  if (sizeof(void*) >= sizeof(std::uint64_t)) return 0;
  std::uint64_t bits = NumberFile("/proc/sys/vm/mmap_rnd_compat_bits");
  if (bits == kNone) bits = NumberFile("/proc/sys/vm/mmap_rnd_bits");
  const long pageSize = sysconf(_SC_PAGESIZE);
  return LinuxLayoutSpread(
      sizeof(void*), bits == kNone ? kUnreadBits : bits,
      pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096);
}

}  // namespace rodheat
