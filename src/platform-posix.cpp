// The platform interface on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform.h"

namespace rodheat {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Small text files of the system (/proc, /sys), read whole into a buffer on
// the stack: the figures are read when memory may be short, so nothing here
// allocates. A file longer than the buffer is cut, which loses only lines
// these readers do not use.
struct SmallFile {
  char text[8192];
  bool ok = false;
  int error = 0;  // errno of a failed open; 0 if it opened
  explicit SmallFile(const char* path) {
    text[0] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
      return;
    }
    std::size_t length = 0;
    while (length < sizeof text - 1) {
      const ssize_t got = read(fd, text + length, sizeof text - 1 - length);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += static_cast<std::size_t>(got);
    }
    close(fd);
    text[length] = '\0';
    ok = length > 0;
  }
};

// The number that starts `text`, or kNone if there is none.
std::uint64_t LeadingNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text < '0' || *text > '9') return kNone;
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(*text - '0');
    if (value > (kNone - digit) / 10) return kNone;
    value = value * 10 + digit;
  }
  return value;
}

// The number after `name` on the line of `file` that starts with it, or
// kNone. `name` carries its own separator ("VmSize:", "inactive_file ").
std::uint64_t Field(const SmallFile& file, const char* name) {
  if (!file.ok) return kNone;
  const std::size_t nameLength = std::strlen(name);
  for (const char* line = file.text; *line != '\0';) {
    if (std::strncmp(line, name, nameLength) == 0) {
      return LeadingNumber(line + nameLength);
    }
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return kNone;
}

// The value of a "Name:   123 kB" line in bytes, or kNone.
std::uint64_t KilobyteField(const SmallFile& file, const char* name) {
  const std::uint64_t kib = Field(file, name);
  return kib == kNone || kib > kNone / 1024 ? kNone : kib * 1024;
}

std::uint64_t NumberFile(const char* path) {
  const SmallFile file(path);
  return file.ok ? LeadingNumber(file.text) : kNone;
}

std::uint64_t Left(std::uint64_t limit, std::uint64_t used) {
  return used >= limit ? 0 : limit - used;
}

// A path of at most 4095 characters: `first`, the first `length`
// characters of `middle`, then `last`. False if it would be longer.
constexpr std::size_t kPathSize = 4096;
bool JoinPath(char (&path)[kPathSize], const char* first, const char* middle,
              std::size_t length, const char* last) {
  if (length > kPathSize) return false;
  const int written = std::snprintf(path, sizeof path, "%s%.*s%s", first,
                                    static_cast<int>(length), middle, last);
  return written >= 0 && static_cast<std::size_t>(written) < sizeof path;
}
bool JoinPath(char (&path)[kPathSize], const char* first, const char* last) {
  return JoinPath(path, first, "", 0, last);
}

// Whether `word` is one of the blank-separated words of `text`.
bool HasWord(const char* text, const char* word) {
  const std::size_t length = std::strlen(word);
  for (const char* at = text; (at = std::strstr(at, word)) != nullptr;
       at += length) {
    const bool starts = at == text || at[-1] == ' ' || at[-1] == '\n';
    const char after = at[length];
    if (starts && (after == '\0' || after == ' ' || after == '\n')) {
      return true;
    }
  }
  return false;
}

// The files of a memory controller's hierarchy.
struct MemoryFiles {
  const char* limit;
  const char* usage;
  const char* inactiveField;  // in memory.stat
};
constexpr MemoryFiles kVersion1Files = {
    "/memory.limit_in_bytes", "/memory.usage_in_bytes", "total_inactive_file "};
constexpr MemoryFiles kVersion2Files = {"/memory.max", "/memory.current",
                                        "inactive_file "};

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
ControlGroupRoom LevelsRoom(const char* mount, const char* path,
                            std::size_t pathLength, const MemoryFiles& files,
                            int* limitsRead) {
  ControlGroupRoom room = {kNone, false};
  for (;;) {
    char file[kPathSize];
    if (!JoinPath(file, mount, path, pathLength, files.limit)) {
      room.unread = true;
      return room;
    }
    const SmallFile limitText(file);
    if (limitText.ok) {
      ++*limitsRead;
    } else if (limitText.error != ENOENT) {
      room.unread = true;
    }
    const std::uint64_t limit =
        limitText.ok ? LeadingNumber(limitText.text) : kNone;
    // v1 shows "no limit" as a number near 2^63.
    if (limit != kNone && limit < (std::uint64_t{1} << 62)) {
      std::uint64_t usage = kNone;
      if (JoinPath(file, mount, path, pathLength, files.usage)) {
        usage = NumberFile(file);
      }
      if (usage != kNone &&
          JoinPath(file, mount, path, pathLength, "/memory.stat")) {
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
    while (pathLength > 0 && path[pathLength - 1] != '/') --pathLength;
    if (pathLength == 0) break;
    --pathLength;  // the slash; an empty path is the root, read last
  }
  return room;
}

}  // namespace

ControlGroupRoom ReadControlGroupRoom(const char* root) {
  ControlGroupRoom room = {kNone, false};
  char file[kPathSize];
  if (!JoinPath(file, root, "/proc/self/cgroup")) {
    room.unread = true;
    return room;
  }
  const SmallFile cgroups(file);
  if (!cgroups.ok) {
    // A kernel without control groups has no such file in a /proc that is
    // there; otherwise it cannot be told whether a group applies.
    room.unread =
        !(cgroups.error == ENOENT && JoinPath(file, root, "/proc/self") &&
          access(file, F_OK) == 0);
    return room;
  }
  // "0::/path" for cgroup v2; "N:memory:/path" (the controller possibly
  // among others, "N:a,memory:/path") for the v1 memory controller.
  const char* v1Path = nullptr;
  const char* v2Path = nullptr;
  std::size_t v1Length = 0;
  std::size_t v2Length = 0;
  for (const char* line = cgroups.text; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    const char* first = static_cast<const char*>(
        std::memchr(line, ':', static_cast<std::size_t>(end - line)));
    const char* second =
        first == nullptr
            ? nullptr
            : static_cast<const char*>(std::memchr(
                  first + 1, ':', static_cast<std::size_t>(end - first - 1)));
    if (second != nullptr) {
      const char* path = second + 1;
      const std::size_t pathLength = static_cast<std::size_t>(end - path);
      if (second == first + 1 && std::strncmp(line, "0:", 2) == 0) {
        v2Path = path;
        v2Length = pathLength;
      }
      for (const char* c = first + 1; c < second;) {
        const char* comma = static_cast<const char*>(
            std::memchr(c, ',', static_cast<std::size_t>(second - c)));
        const char* stop = comma == nullptr ? second : comma;
        if (stop - c == 6 && std::strncmp(c, "memory", 6) == 0) {
          v1Path = path;
          v1Length = pathLength;
        }
        c = stop + 1;
      }
    }
    if (*end == '\0') break;
    line = end + 1;
  }

  char mount[kPathSize];
  int limitsRead = 0;
  if (v1Path != nullptr) {
    // The memory controller is in a v1 hierarchy, and so in no other. Every
    // level of it has a limit file, the root too: when none can be read, the
    // hierarchy cannot be seen here.
    if (!JoinPath(mount, root, "/sys/fs/cgroup/memory")) {
      room.unread = true;
      return room;
    }
    room = LevelsRoom(mount, v1Path, v1Length, kVersion1Files, &limitsRead);
    if (limitsRead == 0) room.unread = true;
    return room;
  }
  if (v2Path == nullptr) return room;  // no memory controller anywhere
  // The unified hierarchy is at /sys/fs/cgroup, or at /sys/fs/cgroup/unified
  // beside v1 hierarchies. Each of its groups has cgroup.controllers; the
  // root's names memory when the controller is in this hierarchy at all.
  static const char* const kUnifiedMounts[] = {"/sys/fs/cgroup",
                                               "/sys/fs/cgroup/unified"};
  for (const char* at : kUnifiedMounts) {
    if (!JoinPath(mount, root, at) ||
        !JoinPath(file, mount, "/cgroup.controllers")) {
      continue;
    }
    const SmallFile controllers(file);
    if (!controllers.ok) continue;
    if (!HasWord(controllers.text, "memory")) return room;
    // The group's own directory must be there, or the levels read are not
    // the ones that bound this process.
    if (!JoinPath(file, mount, v2Path, v2Length, "/cgroup.controllers") ||
        !SmallFile(file).ok) {
      room.unread = true;
      return room;
    }
    return LevelsRoom(mount, v2Path, v2Length, kVersion2Files, &limitsRead);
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

// Memory the system can give now: MemAvailable, and under strict
// overcommit also what is left of the commit limit.
std::uint64_t FreeMemory() {
  const SmallFile meminfo("/proc/meminfo");
  std::uint64_t free = KilobyteField(meminfo, "MemAvailable:");
#ifdef _SC_AVPHYS_PAGES
  if (free == kNone) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
      free = static_cast<std::uint64_t>(pages) *
             static_cast<std::uint64_t>(pageSize);
    }
  }
#endif
  if (NumberFile("/proc/sys/vm/overcommit_memory") == 2) {
    const std::uint64_t limit = KilobyteField(meminfo, "CommitLimit:");
    const std::uint64_t committed = KilobyteField(meminfo, "Committed_AS:");
    if (limit != kNone && committed != kNone) {
      const std::uint64_t left = Left(limit, committed);
      if (left < free) free = left;
    }
  }
  return free;
}

void Add(MemoryFigures& figures, MemoryKind kind, std::uint64_t freeBytes) {
  if (freeBytes == kNone || figures.count == kMaxMemoryFigures) return;
  figures.figure[figures.count++] = {kind, freeBytes};
}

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

MemoryFigures ReadMemoryFigures() {
  MemoryFigures figures;
  Add(figures, MemoryKind::kFreeMemory, FreeMemory());
  const ControlGroupRoom group = ReadControlGroupRoom("");
  Add(figures, MemoryKind::kControlGroup, group.bytes);
  figures.controlGroupUnread = group.unread;

  // What the process uses counts only under a limit of its own, or in a
  // 32-bit address space; the kernel takes a while to make
  // /proc/self/status, so it is read only then.
  const std::uint64_t addressSpaceLimit = ResourceLimit(RLIMIT_AS);
  const std::uint64_t dataLimit = ResourceLimit(RLIMIT_DATA);
  const bool narrow = sizeof(void*) < sizeof(std::uint64_t);
  if (addressSpaceLimit == kNone && dataLimit == kNone && !narrow) {
    return figures;
  }
  const SmallFile status("/proc/self/status");
  const std::uint64_t addressSpaceUsed = KilobyteField(status, "VmSize:");
  const std::uint64_t dataUsed = KilobyteField(status, "VmData:");
  if (addressSpaceLimit != kNone && addressSpaceUsed != kNone) {
    Add(figures, MemoryKind::kAddressSpace,
        Left(addressSpaceLimit, addressSpaceUsed));
  }
  if (dataLimit != kNone && dataUsed != kNone) {
    Add(figures, MemoryKind::kDataSize, Left(dataLimit, dataUsed));
  }
  if (narrow && addressSpaceUsed != kNone) {
    const std::uint64_t range =
        static_cast<std::uint64_t>(std::numeric_limits<std::uintptr_t>::max()) +
        1;
    Add(figures, MemoryKind::kAddressRange, Left(range, addressSpaceUsed));
  }
  return figures;
}

std::uint64_t AddressLayoutSpread() {
  if (sizeof(void*) >= sizeof(std::uint64_t)) return 0;
  // The kernel puts the executable and the base of the other mappings each
  // at a random offset of 2^bits pages (mmap_rnd_compat_bits for a 32-bit
  // process on a 64-bit kernel, mmap_rnd_bits on a 32-bit one), and the
  // heap's start up to 32 MiB past the executable's end. A free stretch
  // between two of them shrinks by at most the sum of their movements: two
  // offsets and the heap's. Where the bits cannot be read, the most a
  // kernel allows a 32-bit process, 16, is assumed.
  std::uint64_t bits = NumberFile("/proc/sys/vm/mmap_rnd_compat_bits");
  if (bits == kNone) bits = NumberFile("/proc/sys/vm/mmap_rnd_bits");
  if (bits == kNone || bits > 16) bits = 16;
  const long pageSize = sysconf(_SC_PAGESIZE);
  const std::uint64_t page =
      pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;
  return 2 * (page << bits) + (std::uint64_t{32} << 20);
}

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

namespace {

// The file an interruption cuts back, and to what size. The handler reads
// the size only while the descriptor is set, and the size is written only
// while it is not, so the handler never sees half a 64-bit size.
volatile std::sig_atomic_t guardedDescriptor = -1;
volatile off_t guardedSize = 0;

const int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Cuts the guarded file back, then ends the process by the signal's own
// default action, so its parent sees the usual status. Async-signal-safe
// calls only.
extern "C" void OnInterrupt(int number) {
  const int fd = guardedDescriptor;
  if (fd >= 0) {
    while (ftruncate(fd, guardedSize) != 0 && errno == EINTR) {
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  // The signal is blocked while its handler runs: raised now, it is
  // delivered, with its default action, as soon as it is unblocked.
  raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace

void InitProcess() {
  // Lowest numbers first, so that each open() lands on the number it mends.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  struct sigaction catcher {};
  catcher.sa_handler = OnInterrupt;
  sigemptyset(&catcher.sa_mask);
  // One interruption at a time: a second waits until the first has cut
  // the file, and then finds the process gone.
  for (const int number : kInterruptions) sigaddset(&catcher.sa_mask, number);
  for (const int number : kInterruptions) {
    struct sigaction old {};
    // A signal ignored from the start (nohup, a background job of a
    // script) is left ignored, as any program leaves it.
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(number, &catcher, nullptr);
  }
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool IsBrokenPipe(int error) { return error == EPIPE; }

void EndAsBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  raise(SIGPIPE);
}

bool TruncateFile(std::FILE* file, std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EFBIG;
    return false;
  }
  for (;;) {
    if (ftruncate(fileno(file), static_cast<off_t>(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool FileSize(std::FILE* file, std::uint64_t* size) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool SameFile(std::FILE* first, std::FILE* second) {
  struct stat one {
  }, other{};
  return fstat(fileno(first), &one) == 0 &&
         fstat(fileno(second), &other) == 0 && S_ISREG(one.st_mode) &&
         one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void ClearWriteError() { errno = 0; }

int WriteError() { return errno != 0 ? errno : EIO; }

void GuardFile(std::FILE* file, std::uint64_t size) {
  guardedDescriptor = -1;
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return;
  }
  guardedSize = static_cast<off_t>(size);
  guardedDescriptor = fileno(file);
}

void UnguardFile() { guardedDescriptor = -1; }

// The handler runs on the thread it interrupts, between two system calls
// of the write or inside one, which it never returns to.
void BeginGuardedWrite() {}
void EndGuardedWrite() {}

}  // namespace rodheat
