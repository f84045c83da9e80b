// The whole program run in this process, for the fuzz target: main.cpp,
// built into the target, defines it.
#ifndef RODHEAT_FUZZ_PROGRAM_H
#define RODHEAT_FUZZ_PROGRAM_H

#include <string>

namespace rodheat_fuzz {

// What one run read and how it ended.
struct ProgramRun {
  int status;      // main's
  int sections;    // the number of sections read
  double first;    // the first temperature read
  double last;     // the last temperature read
  long long left;  // where the run left standard input, as a file offset
};

// Runs main once, from the state it has before main, with `input` as its
// standard input, and frees what the run keeps to the end of the process.
ProgramRun RunProgram(const std::string& input);

}  // namespace rodheat_fuzz

#endif
