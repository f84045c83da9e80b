// Profile rows on their way to standard output and to "result.txt".
#ifndef RODHEAT_ROW_OUTPUT_H
#define RODHEAT_ROW_OUTPUT_H

#include <cstdio>

#include "number_format.h"

namespace rodheat {

// How a row opens the result file: the first row of a run starts it afresh,
// every later row is appended.
enum class RowStart { kNewFile, kAppend };

// One row: every value formatted once, followed by a space, and the same
// bytes sent to standard output and to "result.txt"; then a newline.
// The result file is opened by the constructor and closed by Close(), so it
// is complete on disk after every row. Standard output is handed the row
// but not flushed.
//
// Failures do not stop the run: if the result file cannot be opened or
// written, the row still goes to standard output in full, and if standard
// output cannot be written, the file still gets the row. Each kind of
// failure is reported once per run on standard error.
class RowWriter {
 public:
  explicit RowWriter(RowStart start);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter();

  void Put(double value);
  // Ends the row with a newline and closes the result file.
  void Close();

 private:
  // Hands the buffered text to both outputs.
  void Drain();

  static constexpr int kBufferSize = 1 << 16;

  std::FILE* file_;
  bool closed_ = false;
  int exponentDigits_;
  int length_ = 0;
  char buffer_[kBufferSize];
};

// Prepares standard output for the rows: a reader that goes away (a closed
// pipe) becomes a write error, reported like any other, instead of a signal
// that would end the run before "result.txt" is complete.
void InitConsole();

// Reports a failed write of the prompts (std::cout) on standard error, once.
void CheckConsole();

// Flushes standard output. True if every row and prompt reached standard
// output and every row reached the result file.
bool FinishOutput();

// The name of the result file, relative to the working directory.
extern const char kResultFile[];

}  // namespace rodheat

#endif
