// What rodheat needs from the operating system, behind one interface:
// platform-posix.cpp and platform-win32.cpp implement it, and CMake builds
// the one that fits. Nothing else in the program calls the system directly.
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

// Called first thing in main: standard descriptors that are closed at start
// are held open on the null device, the wrong way round (standard input for
// writing, standard output and error for reading), so that a file the
// program opens can never take their number and every use of them still
// fails as it would on a closed descriptor. A write past the file-size
// limit and a write to a pipe without a reader become failed writes
// (EFBIG, EPIPE) instead of signals. An interruption is caught so that a
// guarded file (GuardFile) is cut back first; one the process was started
// ignoring stays ignored.
void InitProcess();

// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

// Whether `error`, an errno value from a failed write to standard output,
// means that its reader went away.
bool IsBrokenPipe(int error);

// Ends the process the way a pipeline member whose reader went away ends:
// on POSIX by the default action of SIGPIPE. Returns only where the
// platform has no such ending; the caller then exits with its own status.
void EndAsBrokenPipe();

// Cuts the file open as `file` back to `size` bytes. False, with errno set,
// if that cannot be done.
bool TruncateFile(std::FILE* file, std::uint64_t size);

// The size in bytes of the file open as `file`, as the system sees it: 64
// bits wide on every platform. False, with errno set, if it cannot be read.
bool FileSize(std::FILE* file, std::uint64_t* size);

// Whether the two streams are open on one and the same file (device and
// inode; on Windows volume and file index). False when either is not a
// file the system can name so, such as a terminal or a pipe.
bool SameFile(std::FILE* first, std::FILE* second);

// Forgets the last error, before a write whose failure WriteError explains.
void ClearWriteError();
// Why the last stdio write failed, as an errno value: the error the system
// gave for it, or EIO where the C library names none or a stale one.
int WriteError();

// Asks for the file open as `file` to be cut back to `size` bytes if the
// run is interrupted (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl-C,
// Ctrl-Break or a closed console) before UnguardFile: the process then
// ends as the interruption ends it by default. One file at a time; the
// interruption is caught from InitProcess on.
void GuardFile(std::FILE* file, std::uint64_t size);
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
