// The process-wide state that the message path needs.
// It is process-wide only because the out-of-memory handler, which the C++
// library calls with no argument, must find it: the status to end with,
// the progress line it has to erase before its message, and whether
// standard error is the result file. Everything else has an owner that the
// code names.
#ifndef RODHEAT_PROCESS_STATE_H
#define RODHEAT_PROCESS_STATE_H

#include <cstdio>

namespace rodheat {

// The progress line shown on a terminal now: the stream it went to, or
// nullptr when none is shown, and the most characters it has held.
// Written by Progress and ClearProgressLine only.
struct ShownLine {
  std::FILE* stream = nullptr;
  int length = 0;
};
ShownLine& ShownProgressLine();

// The exit status of a run that runs out of memory after its memory
// check. Written by InitOutOfMemory only.
int& OutOfMemoryStatus();

// Standard error is "result.txt" and the rows have begun, so a message
// written there would land over them: the out-of-memory handler then
// writes none. Process-wide for that handler alone; written by RowOutput
// only, where it finds out (RowOutput::BeginRow) and when it forgets a run
// (Reset): the same fact as its OutputReport::errorIsResult.
bool& ErrorIsResult();

}  // namespace rodheat

#endif
