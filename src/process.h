// The process's set-up: its standard descriptors, its signals (or their
// like on Windows), what an interruption does to the result file, and
// whether a stream is a terminal. process-posix.cpp and process-win32.cpp
// implement it, and CMake builds the one that fits. The other files of the
// system layer are files.h and memory_figures.h; nothing else in the
// program calls the system directly.
#ifndef RODHEAT_PROCESS_H
#define RODHEAT_PROCESS_H

#include <cstdint>
#include <cstdio>

namespace rodheat {

// What InitProcess found when the process started.
struct ProcessStart {
  // Whether a write to a pipe whose reader went away may end the run the
  // way it ends any member of a pipeline (EndAsBrokenPipe): not when the
  // process was started with SIGPIPE ignored, which asks for such a write
  // to fail like any other.
  bool brokenPipeEndsRun;
};

// Called first thing in main: standard descriptors that are closed at start
// are held open the wrong way round (standard input for writing, standard
// output and error for reading; on POSIX an end of a pipe, which needs no
// file system, on Windows the null device), so that a file the program
// opens can never take their number and every use of them still fails as
// it would on a closed descriptor. A write past the file-size
// limit and a write to a pipe without a reader become failed writes
// (EFBIG, EPIPE) instead of signals. An interruption is caught so that the
// status line is erased and a guarded file (GuardFile) cut back first; one
// the process was started ignoring stays ignored.
ProcessStart InitProcess();

// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` shows on now, or 0 where that is
// not known.
int TerminalColumns(std::FILE* stream);

// Ends the process the way a pipeline member whose reader went away ends:
// on POSIX by the default action of SIGPIPE. Returns only where the
// platform has no such ending; the caller then exits with its own status.
void EndAsBrokenPipe();

// Asks for the open file `file`, which the run holds (FileOperations::Lock),
// to be cut back to `size` bytes, if it is longer then, when the run is
// interrupted (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl-C, Ctrl-Break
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
