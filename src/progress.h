// Which step a long run is writing, shown on standard error for a person
// waiting at a terminal while the rows go to a file or a pipe.
#ifndef RODHEAT_PROGRESS_H
#define RODHEAT_PROGRESS_H

#include <cstdio>
#include <functional>

namespace rodheat {

// True when standard error is a terminal and standard output is not: the
// only case where a progress line helps and cannot mix with the rows.
bool ProgressWanted();

// Seconds on a monotonic clock.
double MonotonicSeconds();

// Whether a status line of `columns` columns fits on one line of a terminal
// of `terminalColumns` (0: not known), so that it can be erased.
bool LineFits(int columns, int terminalColumns);

// "rodheat: step 4 of 10", the status line (message.h), overwritten in
// place at every step and erased at the end. It appears only once the run looks
// set to take more than about a second: from the time the run has taken so far,
// projected over all its rows; and only while it fits on one line of the
// terminal (`columns`, by default the terminal's own width, asked at every
// step), as a line that wraps cannot be erased: one that no longer fits is
// erased instead.
class Progress {
 public:
  Progress(bool enabled, std::FILE* out = stderr,
           std::function<double()> clock = MonotonicSeconds,
           std::function<int()> columns = nullptr);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  // Called before step `step` (1 to `steps`) is computed and written.
  void Step(int step, int steps);
  // Erases the line, if it was shown.
  void Finish();

 private:
  bool enabled_;
  std::FILE* out_;
  std::function<double()> clock_;
  std::function<int()> columns_;
  double start_;
};

}  // namespace rodheat

#endif
