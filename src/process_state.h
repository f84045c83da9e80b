// The one record of process-wide state. It is process-wide only because
// code that no caller can hand an argument needs it: the out-of-memory
// handler, which the C++ library calls, and the interruption handler,
// which the system calls. Each fact is stored here once, written by the
// one owner named beside it; everything else has an owner that the code
// names.
#ifndef RODHEAT_PROCESS_STATE_H
#define RODHEAT_PROCESS_STATE_H

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "files.h"
#include "status_line.h"

namespace rodheat {

struct ProcessState {
  // The status line shown on a terminal now (message.h): the stream it went
  // to and its descriptor, or nullptr and -1 when none is shown, and the
  // most columns it has covered (status_line.h). Written by the message path
  // only; read by the interruption handler too, which erases the line.
  std::FILE* statusStream = nullptr;
  volatile std::sig_atomic_t statusDescriptor = -1;
  volatile std::sig_atomic_t statusLength = 0;

  // Standard error is "result.txt" and the rows have begun, so a message
  // written there would land over them: the message path then writes none.
  // Written by RowOutput, where it finds out (the first row that opens the
  // file).
  bool errorIsResult = false;

  // How a run that runs out of memory after its memory check ends: the
  // status and the message, both set by InitOutOfMemory before anything
  // can run short.
  int outOfMemoryStatus = 1;
  const char* outOfMemoryText = "";

  // The file an interruption cuts back, and to what size (process.h,
  // GuardFile). POSIX: the handler reads the size only while the
  // descriptor is set, and the size is written only while it is not, so
  // the handler never sees half a 64-bit size. Windows: the handle, read
  // and written under `guardLock` (an SRWLOCK), as the handler runs on a
  // thread of its own.
  volatile std::sig_atomic_t guardedDescriptor = -1;
  volatile std::int64_t guardedSize = 0;
  void* guardedHandle = nullptr;
  void* guardLock = nullptr;

  // The system's own file operations (SystemFiles).
  SystemFileOperations systemFiles;
};

// The record, constant-initialized before anything runs.
ProcessState& Process();

}  // namespace rodheat

#endif
