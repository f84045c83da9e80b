// Runs the built rodheat binary as a user would: in a fresh temporary
// directory, with a given standard input and environment.
#ifndef RODHEAT_TESTS_RUN_PROGRAM_H
#define RODHEAT_TESTS_RUN_PROGRAM_H

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_files.h"

namespace rodheat_test {

struct RunOptions {
  // The program to run: rodheat itself unless a test compares another build.
  std::string binary = RODHEAT_BINARY;
  std::string input;
  // Standard input is a pipe that gets `input` and is left open until the
  // program has ended, as by a writer that has more to say, instead of a
  // file that ends. The program then starts with an alarm of 60 seconds,
  // so that one that waits for more input ends with SIGALRM's status.
  // `input` must fit a pipe's buffer (64 KiB on Linux).
  bool stdinLeftOpen = false;
  // Standard input is opened, for reading, from this path (a directory)
  // instead of a file holding `input`.
  std::string stdinPath;
  // Variables set for the run, on top of the test's own environment, from
  // which PRINTF_EXPONENT_DIGITS is always removed.
  std::vector<std::pair<std::string, std::string>> env;
  // Lays out the working directory before the run (existing result file, a
  // directory or link in its place); receives the directory's path.
  std::function<void(const std::string&)> prepare;
  // Undoes, once the run is over, what `prepare` did that would keep the
  // directory from being removed (an append-only flag).
  std::function<void(const std::string&)> cleanUp;
  // Where standard output goes instead of a captured file ("/dev/full").
  std::string stdoutPath;
  // Standard output is a pipe whose reader has already gone.
  bool closedPipe = false;
  // Standard output is a pipe whose reader takes this many bytes and then
  // goes away (as "head -c" does); 0 for none.
  std::size_t readerTakes = 0;
  // With readerTakes: once the reader has taken its bytes, this signal is
  // sent to the program, and the reader takes the rest instead of going
  // away; 0 for none.
  int signalAfterReading = 0;
  // Standard output is "result.txt" in the working directory, opened as a
  // shell opens it for "> result.txt" (or, appending, ">> result.txt").
  enum class ToResult { kNo, kTruncate, kAppend };
  ToResult stdoutToResult = ToResult::kNo;
  // Standard error is a pipe (read when the run is over, so it must hold
  // less than a pipe's buffer) instead of a file.
  bool stderrPipe = false;
  // Runs in a working directory that has been removed.
  bool removedDirectory = false;
  // Resource limits set in the child (RLIMIT_AS, RLIMIT_DATA, RLIMIT_FSIZE),
  // soft and hard alike.
  std::vector<std::pair<int, rlim_t>> limits;
  // A control group directory the child joins before the program starts.
  std::string cgroup;
  // Standard descriptors closed in the child before the program starts.
  std::vector<int> closed;
  // Signals the program starts with ignored (as under nohup).
  std::vector<int> ignoredSignals;
  // Signals the program starts with blocked, as a parent that blocks them
  // leaves them to what it starts: the mask is kept across exec.
  std::vector<int> blockedSignals;
  // Command-line arguments after the program's name.
  std::vector<std::string> args;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;                    // exit status, or 128 + signal number
  std::optional<std::string> result;  // "result.txt" if it is a regular file
  std::string piped;                  // what a reader of the pipe took
};

RunResult RunRodheat(const RunOptions& options);

// A control group of the test's own, with a memory limit, where the
// machine lets the test make one (root, a writable memory hierarchy); its
// path for RunOptions::cgroup, or empty where none could be made.
class LimitedGroup {
 public:
  explicit LimitedGroup(std::uint64_t bytes);
  ~LimitedGroup();
  LimitedGroup(const LimitedGroup&) = delete;
  LimitedGroup& operator=(const LimitedGroup&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rodheat_test

#endif
