// Every message rodheat writes, each with its exact text once: the run
// that gives it and the text. message_texts_test.cpp runs them all end to
// end; other tests that meet one of these messages look its text up here
// instead of writing it out again.
#ifndef RODHEAT_TESTS_MESSAGE_TEXTS_H
#define RODHEAT_TESTS_MESSAGE_TEXTS_H

#include <string>
#include <vector>

#include "tests/run_program.h"

namespace rodheat_test {

struct MessageCase {
  const char* name;
  std::string input;
  // What the run writes on standard error. A '#' stands for a figure of the
  // memory free now (a number, a size), which changes from run to run.
  std::string err;
  int status;
  // The run's rows, where it writes any.
  int sections = 0;
  double first = 0, last = 0;
  // Settings of the run beyond its input: environment, limits, outputs.
  void (*set)(RunOptions&) = nullptr;
  // The run needs limits under which the sanitizers cannot start.
  bool limited = false;
  // What "result.txt" keeps, where it is a file: the first `keptRows` of
  // the run's rows, or with `oldKept` the earlier run's text alone.
  int keptRows = 11;
  bool oldKept = false;
  // Why the run cannot be set up here (a file system or user that does not
  // allow what it needs), or nullptr where it can.
  const char* (*unavailable)() = nullptr;
};

const std::vector<MessageCase>& MessageCases();

// The text of the case named `name`; the test fails on a name that is not
// in the table.
const std::string& MessageText(const std::string& name);

// Whether `err` is `pattern`, with each '#' in it standing for one or more
// characters other than a newline.
bool MatchesMessage(const std::string& err, const std::string& pattern);

}  // namespace rodheat_test

#endif
