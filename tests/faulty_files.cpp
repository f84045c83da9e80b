/*
 * Puts set faults in front of the system's file operations, so that callers meet failing calls,
 * full files and short writes while real files are still written. Each operation first asks
 * whether its file is a target; if not, it passes straight through. A targeted call is counted and
 * may fail before the system is reached, and a write must then also pass the byte limit and the
 * per-write cap. Opening and closing keep the set of open files on which that choice rests.
 */
#include "tests/faulty_files.h"

namespace rodheat_test {

using rodheat::SystemFiles;
using rodheat::TextPiece;

const char* FileCallName(FileCall call) {
  switch (call) {
    case FileCall::kOpen:
      return "open";
    case FileCall::kLock:
      return "lock";
    case FileCall::kWrite:
      return "write";
    case FileCall::kSize:
      return "size";
    case FileCall::kTruncate:
      return "truncate";
    case FileCall::kClose:
      return "close";
  }
  return "?";
}

// Each kind holds one fault, so a second setting for the same kind replaces the first. As `k` is
// compared with the running count, calls already made count towards it.
void FaultyFiles::FailCall(FileCall call, int k, int error, FaultSpan span) {
  failAt_[static_cast<int>(call)] = k;
  failWith_[static_cast<int>(call)] = error;
  failLater_[static_cast<int>(call)] = span == FaultSpan::kFromThenOn;
}

void FaultyFiles::FailAfter(std::uint64_t bytes, int error, LimitFailure how) {
  limit_ = bytes;
  limitError_ = error;
  limitFailure_ = how;
}

void FaultyFiles::ShortWrites(std::size_t most) {
  // A cap of 0 would land nothing and report no error, so a caller looping over the rest would
  // never finish.
  mostPerWrite_ = most > 0 ? most : 1;
}

bool FaultyFiles::Targeted(int file) const {
  return (opened_.count(file) != 0) == (target_ == FileTarget::kOpened);
}

// Passing calls are counted too. With k = 2 and kFromThenOn, call 1 gives 0 and calls 2, 3 and on
// give the error.
int FaultyFiles::Injected(FileCall call) {
  const int k = static_cast<int>(call);
  const int count = ++calls_[k];
  const bool fails = failAt_[k] > 0 && (count == failAt_[k] ||
                                        (failLater_[k] && count > failAt_[k]));
  return fails ? failWith_[k] : 0;
}

int FaultyFiles::Open(const char* path, int* file) {
  if (target_ == FileTarget::kOpened) {
    if (const int error = Injected(FileCall::kOpen)) return error;
  }
  const int error = SystemFiles().Open(path, file);
  if (error == 0) opened_.insert(*file);
  return error;
}

int FaultyFiles::Lock(int file, bool wait) {
  if (!Targeted(file)) return SystemFiles().Lock(file, wait);
  if (const int error = Injected(FileCall::kLock)) return error;
  return SystemFiles().Lock(file, wait);
}

int FaultyFiles::Write(int file, const TextPiece* pieces, int count,
                       std::size_t* written) {
  *written = 0;
  if (!Targeted(file)) {
    const int error = SystemFiles().Write(file, pieces, count, written);
    if (error == 0 && opened_.count(file) != 0) fileWrites_.push_back(*written);
    return error;
  }
  if (const int error = Injected(FileCall::kWrite)) return error;
  if (written_ >= limit_) return limitError_;
  // What this write may land: all of it, or up to the limit, or the most a
  // short write takes.
  std::uint64_t allowed = limit_ - written_;
  if (allowed > mostPerWrite_) allowed = mostPerWrite_;
  TextPiece kept[rodheat::kMostTextPieces];
  int keptCount = 0;
  std::uint64_t total = 0;
  // With 6 bytes allowed, pieces of 4 and 5 bytes are kept as 4 and 2.
  for (int k = 0; k < count && total < allowed; ++k) {
    std::size_t size = pieces[k].size;
    if (size > allowed - total)
      size = static_cast<std::size_t>(allowed - total);
    kept[keptCount++] = {pieces[k].data, size};
    total += size;
  }
  std::uint64_t asked = 0;
  for (int k = 0; k < count; ++k) asked += pieces[k].size;
  // The system may itself write less than asked; what it wrote is counted.
  std::size_t landed = 0;
  if (keptCount > 0) {
    if (const int error = SystemFiles().Write(file, kept, keptCount, &landed)) {
      return error;
    }
  }
  written_ += landed;
  if (opened_.count(file) != 0) fileWrites_.push_back(landed);
  // A write that ends exactly on the limit still succeeds; the next one fails at the check above.
  const bool reachedLimit = landed < asked && written_ >= limit_;
  if (reachedLimit && limitFailure_ == LimitFailure::kFailedUncounted) {
    return limitError_;
  }
  *written = landed;
  return 0;
}

int FaultyFiles::Size(int file, std::uint64_t* size) {
  if (!Targeted(file)) return SystemFiles().Size(file, size);
  if (const int error = Injected(FileCall::kSize)) return error;
  return SystemFiles().Size(file, size);
}

int FaultyFiles::Truncate(int file, std::uint64_t size) {
  if (!Targeted(file)) return SystemFiles().Truncate(file, size);
  if (const int error = Injected(FileCall::kTruncate)) return error;
  return SystemFiles().Truncate(file, size);
}

int FaultyFiles::Close(int file) {
  // A failed close has still let the descriptor go, as on POSIX.
  const int error = Targeted(file) ? Injected(FileCall::kClose) : 0;
  // Erased only after the target check, which reads this set; the system may give the same number
  // to another file later.
  opened_.erase(file);
  const int closed = SystemFiles().Close(file);
  return error != 0 ? error : closed;
}

}  // namespace rodheat_test
