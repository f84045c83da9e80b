// What rodheat needs from the operating system for the process, its
// signals and its files, behind one interface: platform-posix.cpp and
// platform-win32.cpp implement it, and CMake builds the one that fits. The
// figures of free memory are the platform layer's too, behind
// memory_figures.h, and so is the process-wide state of platform_state.h.
// Nothing else in the program calls the system directly.
#ifndef RODHEAT_PLATFORM_H
#define RODHEAT_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace rodheat {

// Readies [data, data + bytes), fresh memory about to be filled in full (the
// straight build's profiles, the writer's repeated text), for the fill:
// asks for huge pages and has the system fault it all in at once where the
// system can, which costs less than a fault per page. Only hints: where it
// declines, the fill faults pages in.
void PrepareMemoryForFill(void* data, std::size_t bytes);

// What InitProcess found when the process started.
struct ProcessStart {
  // Whether a write to a pipe whose reader went away may end the run the
  // way it ends any member of a pipeline (EndAsBrokenPipe): not when the
  // process was started with SIGPIPE ignored, which asks for such a write
  // to fail like any other.
  bool brokenPipeEndsRun;
};

// Called first thing in main: standard descriptors that are closed at start
// are held open on the null device, the wrong way round (standard input for
// writing, standard output and error for reading), so that a file the
// program opens can never take their number and every use of them still
// fails as it would on a closed descriptor. A write past the file-size
// limit and a write to a pipe without a reader become failed writes
// (EFBIG, EPIPE) instead of signals. An interruption is caught so that a
// guarded file (GuardFile) is cut back first; one the process was started
// ignoring stays ignored.
ProcessStart InitProcess();

// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

// Whether `error`, an errno value from a failed write to standard output,
// means that its reader went away.
bool IsBrokenPipe(int error);

// Ends the process the way a pipeline member whose reader went away ends:
// on POSIX by the default action of SIGPIPE. Returns only where the
// platform has no such ending; the caller then exits with its own status.
void EndAsBrokenPipe();

// How the result file is opened: emptied (or made) by the first row of a
// run, appended to by every later one.
enum class FileMode { kTruncate, kAppend };

// Bytes for a gathered write, of at most kMostTextPieces pieces.
struct TextPiece {
  const char* data;
  std::size_t size;
};
constexpr int kMostTextPieces = 16;

// What the program does to its result file, behind an interface so that
// the tests can put the failures of a full disk, a file-size limit or a
// failing device in its way on every platform, as a test file system
// would. Standard output's rows are written through SystemFiles() alone. A file is a descriptor of the C runtime (on POSIX, the system's).
// Each call returns 0, or the errno value that says why it failed.
class FileOperations {
 public:
  // Opens `path` for writing as `mode` says, in text mode where the
  // platform has one (Windows: each newline is stored as CR LF).
  virtual int Open(const char* path, FileMode mode, int* file) = 0;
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

// The system's own file operations.
FileOperations& SystemFiles();

// The descriptor of `stream` (standard output), to write it as a file.
int DescriptorOf(std::FILE* stream);

// Whether the open file `file` and `stream` (standard output or standard
// error) are one and the same file (device and inode; on Windows volume
// and file index, or else the file's full path). False when `stream` is
// not a file the system can name so, such as a terminal or a pipe.
bool SameFile(int file, std::FILE* stream);

// Asks for the open file `file` to be cut back to `size` bytes if the run
// is interrupted (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl-C, Ctrl-Break
// or a closed console) before UnguardFile: the process then ends as the
// interruption ends it by default. One file at a time; the interruption is
// caught from InitProcess on.
void GuardFile(int file, std::uint64_t size);
// No file is to be cut any more; called before the guarded file is closed.
void UnguardFile();
// Brackets each write to the guarded file. Where an interruption is
// handled on a thread of its own (Windows), it waits for the write in
// progress, so that the cut comes after the write and nothing of the row
// lands behind it.
void BeginGuardedWrite();
void EndGuardedWrite();

}  // namespace rodheat

#endif
