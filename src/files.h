// The files rodheat writes, the result file and standard output, behind one
// table of operations: files-posix.cpp and files-win32.cpp implement it for
// the system, and CMake builds the one that fits; the tests put faults in
// its way with one of their own.
#ifndef RODHEAT_FILES_H
#define RODHEAT_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace rodheat {

// Bytes for a gathered write, of at most kMostTextPieces pieces.
struct TextPiece {
  const char* data;
  std::size_t size;
};
constexpr int kMostTextPieces = 16;

// What the program does to its result file, behind an interface so that
// the tests can put the failures of a full disk, a file-size limit or a
// failing device in its way on every platform, as a test file system
// would; standard output's rows go through the same operations. A file is
// a descriptor of the C runtime (on POSIX, the system's).
// Each call returns 0, or the errno value that says why it failed.
class FileOperations {
 public:
  // Opens `path` for appending, made if missing and never emptied, in
  // text mode where the platform has one (Windows: each newline is stored
  // as CR LF). Every write lands at the file's end as it is then. The
  // descriptor is never 0, 1 or 2, which belong to the standard streams.
  virtual int Open(const char* path, int* file) = 0;
  // Takes the file for this process alone, against every other run that
  // takes it so: an advisory lock, which ends when the file is closed.
  // With `wait`, waits for a run that holds it; without, returns EAGAIN
  // at once then.
  virtual int Lock(int file, bool wait) = 0;
  // Writes the `count` pieces, in order, as one write where the system can
  // (writev), and sets `*written` to the bytes that landed. With no error
  // that may still be short of the whole (a short write): the caller then
  // writes the rest.
  virtual int Write(int file, const TextPiece* pieces, int count,
                    std::size_t* written) = 0;
  // The size of the file in bytes, 64 bits wide on every platform.
  virtual int Size(int file, std::uint64_t* size) = 0;
  // Cuts the file back to `size` bytes.
  virtual int Truncate(int file, std::uint64_t size) = 0;
  virtual int Close(int file) = 0;

 protected:
  ~FileOperations() = default;
};

// The system's own file operations (files-posix.cpp, files-win32.cpp).
// They hold no state; the one object of them is in the process record.
class SystemFileOperations final : public FileOperations {
 public:
  int Open(const char* path, int* file) override;
  int Lock(int file, bool wait) override;
  int Write(int file, const TextPiece* pieces, int count,
            std::size_t* written) override;
  int Size(int file, std::uint64_t* size) override;
  int Truncate(int file, std::uint64_t size) override;
  int Close(int file) override;
};

// The system's own file operations: the one object of them, which is in
// the process record (process_state.cpp).
FileOperations& SystemFiles();

// The descriptor of `stream` (standard output), to write it as a file.
int DescriptorOf(std::FILE* stream);

// Whether the open file `file` and `stream` (standard output or standard
// error) are one and the same file (device and inode; on Windows volume
// and file index, or else the file's full path). False when `stream` is
// not a file the system can name so, such as a terminal or a pipe.
bool SameFile(int file, std::FILE* stream);

// Whether `error`, an errno value from a failed write to standard output,
// means that its reader went away.
bool IsBrokenPipe(int error);

}  // namespace rodheat

#endif
