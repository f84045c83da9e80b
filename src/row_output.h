// Profile rows on their way to standard output and to "result.txt".
#ifndef RODHEAT_ROW_OUTPUT_H
#define RODHEAT_ROW_OUTPUT_H

#include <cstdint>
#include <cstdio>

#include "files.h"
#include "number_format.h"
#include "output_report.h"
#include "process.h"

namespace rodheat {

// How a row opens the result file: the first row of a run starts it afresh,
// every later row is appended.
enum class RowStart { kNewFile, kAppend };

// The run's output: every row goes, as the same bytes, to standard output
// and to the result file. The file is opened by the first row and held,
// with a lock that every other run takes too, until Finish: a second run
// in the same directory waits for the first (`waiting` is called once, for
// the message) and empties the file only once it holds it, so the file
// always holds one run's rows. Each row is complete in the file once it is
// written, for any other program to read: a crash of rodheat loses no row,
// a crash of the system may (nothing is synced to the disk). Standard
// output gets the same blocks, through the same file operations. The
// object holds all the state the rows need on their way: the block being
// gathered, the text of repeated values, and what became of each output.
//
// Failures do not stop the run: if the result file cannot be opened or
// written, the row still goes to standard output in full, and if standard
// output cannot be written, the file still gets the row. Once a row cannot
// be written whole to the file, the part of it that landed is cut off and
// no later row goes there, so the file holds whole rows of this run only,
// without a gap. Finish tells what became of both.
//
// Writes to the result file end on multiples of kBlock in the file, but for
// the last of a row (and one cut short where a row has many long runs): the
// kernel then caches each block as a few large pages instead of many small
// ones, which costs markedly less per byte. kBlock is also big enough that
// the cost of a write is the kernel's copy, not the call.
class RowOutput {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 18;
  explicit RowOutput(FileOperations& files = SystemFiles(),
                     const char* path = kResultPath,
                     std::FILE* console = stdout, std::FILE* messages = stderr,
                     void (*waiting)() = nullptr);
  RowOutput(const RowOutput&) = delete;
  RowOutput& operator=(const RowOutput&) = delete;
  // Lets the result file go, if Finish has not, and forgets that standard
  // error is the result file: a fact of this run's rows
  // (ProcessState::errorIsResult), which a new RowOutput finds out afresh.
  ~RowOutput();

  // Starts a row: the first row that finds the file not held opens and
  // holds it; a new file is emptied, an appended row starts at its end.
  void BeginRow(RowStart start);
  void Put(double value);
  // The same bytes as `count` calls of Put(value), sent as slices of one
  // laid-out block of repeated text, however large `count` is.
  void PutRepeated(double value, std::int64_t count);
  // Ends the row with a newline, sends it and closes the result file.
  void EndRow();

  // The least number of exponent digits in the rows (FormatNumber): 3
  // until set.
  void SetExponentDigits(int minExponentDigits) {
    exponentDigits_ = minExponentDigits;
  }

  // Notes a failed write of a prompt on standard output, which the
  // stream's error flag tells.
  void CheckConsole();

  // Lets the result file go, flushes standard output and tells what
  // became of both outputs over a run of `rows` rows. A reader of standard
  // output that went away counts as gone (OutputReport::readerGone) only if
  // `brokenPipeEndsRun` (ProcessStart); otherwise it is a failure like any
  // other.
  OutputReport Finish(int rows, bool brokenPipeEndsRun);

  // Whether standard output is the result file, as the first row that
  // opened the file found: each row is then written to it once.
  bool consoleIsResult() const { return report_.consoleIsResult; }

 private:
  // A piece of a run shorter than this is copied into the block's own
  // text; a longer one is sent straight from the laid-out pattern.
  static constexpr std::size_t kCopied = std::size_t{1} << 14;
  static constexpr int kMostPieces = kMostTextPieces;
  // The kernel copies a slice into the file's cached pages fastest when it
  // starts at the same offset within a cache line as its place in the
  // file.
  static constexpr std::size_t kSliceAlignment = 64;
  // The most bytes of one slice of the pattern: a block is sent as a few
  // slices of one small stretch of it, which stays in the cache and takes
  // a few fresh pages, not a block's worth.
  static constexpr std::size_t kSliceSpan = std::size_t{1} << 15;

  // The text of `value` followed by a space.
  const char* Token(double value, std::size_t* length);
  // Where in the pattern a slice at `phase` within the token best starts,
  // for the place `position` it takes in the file: the same phase, at the
  // nearest offset within a cache line to the file's.
  std::size_t SliceStart(std::size_t phase, std::uint64_t position) const;
  // Makes the pattern hold at least `bytes` bytes of `token` repeated.
  void LayOutPattern(const char* token, std::size_t length, std::size_t bytes);
  // Adds bytes to the block, copied; sends each block as it fills.
  void Copy(const char* data, std::size_t size);
  // Adds a slice of the pattern to the block, at most the room it has left.
  void AddSlice(const char* data, std::size_t size);
  // Empties the block; it ends where the file reaches a multiple of the
  // block size, so that later blocks are aligned in the file.
  void StartBlock();
  // Sends the block gathered so far to both outputs.
  void Send();
  // Opens the result file and holds it, waiting for another run that
  // holds it; false, with the failure recorded, if it cannot.
  bool Hold();
  // Closes the held file, if any, which lets it go.
  void Release();
  // Records the result file's failure, cuts off the part of the row that
  // landed and closes the file.
  void ResultFailed(int error);
  void ConsoleFailed(int error);

  FileOperations& files_;
  const char* path_;
  std::FILE* console_;
  std::FILE* messages_;
  void (*waiting_)();
  int exponentDigits_ = 3;

  // What became of the outputs; only the row counts are left to Finish.
  OutputReport report_;
  bool streamsCompared_ = false;  // with the result file, once opened

  // The row being written.
  int file_ = -1;                 // the held result file, or -1
  bool rowStartKnown_ = true;     // whether the file's size could be read
  std::uint64_t rowStart_ = 0;    // where this row starts in the file
  std::uint64_t fileOffset_ = 0;  // where the block being gathered starts

  // The block being gathered: pieces in file order, each either text of the
  // block's own (in `text_`) or a slice of the pattern, ending at
  // `blockEnd_` bytes, the next multiple of kBlock in the file.
  TextPiece pieces_[kMostPieces];
  int pieceCount_ = 0;
  bool lastIsText_ = false;  // the last piece lies in text_, at its end
  bool patternInBlock_ = false;
  std::size_t blockFill_ = 0;
  std::size_t blockEnd_ = kBlock;
  std::size_t textUsed_ = 0;
  char text_[kBlock];

  // A token repeated over `patternLength_` bytes, up to kSliceSpan and
  // kSliceAlignment tokens more, so that a slice of the run starting at any
  // phase within the token is a slice of it, and can start at any of
  // kSliceAlignment / gcd(length, kSliceAlignment) places of that phase
  // (SliceStart). Kept from one row to the next: the rows of a profile
  // mostly repeat the same value, whose pattern is then laid out once.
  alignas(
      kSliceAlignment) char pattern_[kSliceSpan +
                                     kSliceAlignment * (kMaxNumberLength + 1)];
  std::size_t patternLength_ = 0;
  char patternToken_[kMaxNumberLength + 1];
  std::size_t patternTokenLength_ = 0;

  // The last value formatted, keyed by its bits and the exponent width: a
  // profile is mostly long runs of one value, and equal bits give equal
  // text.
  std::uint64_t cachedBits_ = 0;
  int cachedDigits_ = 0;  // 0: nothing cached yet
  char cachedText_[kMaxNumberLength + 1];
  std::size_t cachedLength_ = 0;
};

// One row on the run's output: begun when made, ended by Close() or, if it
// was not, when it goes.
class RowWriter {
 public:
  RowWriter(RowOutput& output, RowStart start) : output_(output) {
    output_.BeginRow(start);
  }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  ~RowWriter() {
    if (!closed_) Close();
  }

  void Put(double value) { output_.Put(value); }
  void PutRepeated(double value, std::int64_t count) {
    output_.PutRepeated(value, count);
  }
  void Close() {
    closed_ = true;
    output_.EndRow();
  }

 private:
  RowOutput& output_;
  bool closed_ = false;
};

}  // namespace rodheat

#endif
