// Profile rows on their way to standard output and to "result.txt".
#ifndef RODHEAT_ROW_OUTPUT_H
#define RODHEAT_ROW_OUTPUT_H

#include <cstdint>
#include <cstdio>

namespace rodheat {

// How a row opens the result file: the first row of a run starts it afresh,
// every later row is appended.
enum class RowStart { kNewFile, kAppend };

// One row: every value formatted once, followed by a space, and the same
// bytes sent to standard output and to the result file; then a newline.
// The result file is opened by the constructor and closed by Close(), so it
// is complete on disk after every row. Standard output is handed the row
// but not flushed.
//
// Failures do not stop the run: if the result file cannot be opened or
// written, the row still goes to standard output in full, and if standard
// output cannot be written, the file still gets the row. Each kind of
// failure is reported once per run on standard error.
//
// The writer's buffers are shared: only one RowWriter may exist at a time.
class RowWriter {
 public:
  explicit RowWriter(RowStart start, const char* path = kDefaultPath,
                     std::FILE* console = stdout);
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter();

  void Put(double value);
  // The same bytes as `count` calls of Put(value), written as a few large
  // blocks of repeated text, however large `count` is.
  void PutRepeated(double value, std::int64_t count);
  // Ends the row with a newline and closes the result file.
  void Close();

  static const char kDefaultPath[];

 private:
  // Adds bytes to the pending text, sending each block as it fills.
  void Append(const char* data, std::size_t size);
  // Sends `size` bytes to both outputs.
  void Emit(const char* data, std::size_t size);
  void Drain();

  const char* path_;
  std::FILE* console_;
  std::FILE* file_;
  bool closed_ = false;
  int exponentDigits_;
};

// Prepares standard output for the rows: a reader that goes away (a closed
// pipe) becomes a write error, reported like any other, instead of a signal
// that would end the run before the result file is complete.
void InitConsole();

// Reports a failed write of the prompts (std::cout) on standard error, once.
void CheckConsole();

// Flushes standard output. True if every row and prompt reached standard
// output and every row reached the result file.
bool FinishOutput();

}  // namespace rodheat

#endif
