// File operations that fail where a test says, in the manner of a test file
// system: the program's own code for the result file and for standard
// output meets a full disk, a file-size limit, a failing device, a closed
// descriptor, a reader gone or a short write on every platform, in process,
// without root and without a real limit.
#ifndef RODHEAT_TESTS_FAULTY_FILES_H
#define RODHEAT_TESTS_FAULTY_FILES_H

#include <cstdint>
#include <set>
#include <vector>

#include "src/files.h"

namespace rodheat_test {

enum class FileCall { kOpen, kLock, kWrite, kSize, kTruncate, kClose };
constexpr FileCall kFileCalls[] = {FileCall::kOpen,     FileCall::kLock,
                                   FileCall::kWrite,    FileCall::kSize,
                                   FileCall::kTruncate, FileCall::kClose};
const char* FileCallName(FileCall call);

// Which calls of a kind fail: the k-th alone, or the k-th and every one
// after it, as on a device that is gone for good.
enum class FaultSpan { kOnce, kFromThenOn };

// How a write that reaches the byte limit fails.
enum class LimitFailure {
  // The bytes up to the limit land and are counted; the next write fails,
  // as a POSIX system's write does.
  kCountedThenFailed,
  // The bytes up to the limit land, yet the write fails counting none, as
  // a Windows C runtime's may when the disk fills.
  kFailedUncounted,
};

// Which files the faults are put in the way of: those the object opened
// itself (the result file), or those it is handed open (standard output).
enum class FileTarget { kOpened, kHanded };

// The system's file operations, with the faults set on it put in the way of
// the files of its target; calls on other files go straight to the system.
// Calls on the target's files are counted from 1, each kind on its own,
// over the object's life.
class FaultyFiles final : public rodheat::FileOperations {
 public:
  explicit FaultyFiles(FileTarget target = FileTarget::kOpened)
      : target_(target) {}

  // The `k`-th call of `call` fails with `error`, doing nothing; with
  // FaultSpan::kFromThenOn so does every later one.
  void FailCall(FileCall call, int k, int error,
                FaultSpan span = FaultSpan::kOnce);
  // After `bytes` bytes written in all, every write fails with `error`.
  void FailAfter(std::uint64_t bytes, int error, LimitFailure how);
  // Each write lands at most `most` bytes (at least 1) and counts them,
  // without an error: the caller must write the rest.
  void ShortWrites(std::size_t most);

  int calls(FileCall call) const { return calls_[static_cast<int>(call)]; }
  std::uint64_t bytesWritten() const { return written_; }
  // The bytes each write to a file opened here landed, in order, whatever
  // the target.
  const std::vector<std::size_t>& fileWrites() const { return fileWrites_; }

  int Open(const char* path, int* file) override;
  int Lock(int file, bool wait) override;
  int Write(int file, const rodheat::TextPiece* pieces, int count,
            std::size_t* written) override;
  int Size(int file, std::uint64_t* size) override;
  int Truncate(int file, std::uint64_t size) override;
  int Close(int file) override;

 private:
  // Whether calls on `file` meet the faults.
  bool Targeted(int file) const;
  // Counts the call; the error it is to fail with, or 0.
  int Injected(FileCall call);

  FileTarget target_;
  std::set<int> opened_;  // the files this object opened, still open

  static constexpr int kCalls = 6;
  int calls_[kCalls] = {};
  int failAt_[kCalls] = {};
  int failWith_[kCalls] = {};
  bool failLater_[kCalls] = {};
  std::uint64_t limit_ = UINT64_MAX;
  int limitError_ = 0;
  LimitFailure limitFailure_ = LimitFailure::kCountedThenFailed;
  std::size_t mostPerWrite_ = SIZE_MAX;
  std::uint64_t written_ = 0;
  std::vector<std::size_t> fileWrites_;
};

}  // namespace rodheat_test

#endif
