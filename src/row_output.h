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
// output cannot be written, the file still gets the row. Once a row cannot
// be written whole to the file, the part of it that landed is cut off and
// no later row goes there, so the file holds whole rows of this run only,
// without a gap. Failures are reported by FinishOutput.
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
  // Emit, and moves the file offset past the bytes sent.
  void Send(const char* data, std::size_t size);
  // Sends all the text waiting.
  void Drain();

  std::uint64_t rowStart_ = 0;  // where this row starts in the file
  std::FILE* console_;
  std::FILE* file_;
  bool closed_ = false;
  int exponentDigits_;
};

// Notes a failed write of a prompt (std::cout), to be reported with the
// other failures at the end.
void CheckConsole();

// Flushes standard output and reports, one line each, an output that
// failed: what failed, and what the other output still got; `rows` is the
// number of rows in a whole run. True if every row and prompt reached
// standard output and every row reached the result file. If standard
// output failed only because its reader went away, that is not reported,
// and the process ends the way a pipeline member does (EndAsBrokenPipe).
bool FinishOutput(int rows);

// Forgets the failures seen, for a new run in the same process.
void ResetOutputs();

}  // namespace rodheat

#endif
