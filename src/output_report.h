// What became of the run's two outputs, standard output and the result
// file: the facts RowOutput reports, which the messages at the run's end
// are rendered from (OutputMessages, diagnostics.h).
#ifndef RODHEAT_OUTPUT_REPORT_H
#define RODHEAT_OUTPUT_REPORT_H

namespace rodheat {

struct OutputReport {
  int rows = 0;          // the rows of a whole run
  int consoleError = 0;  // errno of standard output's first failure, or 0
  // That failure was a reader that went away, which ends the run the way
  // it ends any member of a pipeline: without a message.
  bool readerGone = false;
  int resultError = 0;  // errno of the result file's first failure, or 0
  int resultRows = 0;   // whole rows of this run in the result file
  // The file may also hold part of the row after those: a failed row
  // could not be cut off again, or where it started was not known.
  bool resultPartial = false;
  bool consoleIsResult = false;  // standard output is the result file

  bool ok() const { return consoleError == 0 && resultError == 0; }
};

// The result file's name, "result.txt".
constexpr char kResultPath[] = "result.txt";

}  // namespace rodheat

#endif
