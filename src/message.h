// The one path for everything rodheat writes on standard error: refusals,
// warnings and failures, and the status line. A message is one line that
// begins "rodheat: "; standard output is flushed first and the status line
// erased, so that on a terminal the message stands after the text shown so
// far, on a line of its own. Once standard error is known to be the result
// file with the rows begun (ProcessState::errorIsResult), nothing is
// written there, as it would land over the rows. The texts themselves are
// rendered in diagnostics.h.
#ifndef RODHEAT_MESSAGE_H
#define RODHEAT_MESSAGE_H

#include <cstdio>
#include <string_view>

namespace rodheat {

// What every line rodheat writes on standard error begins with: each
// message, and the status line.
constexpr char kPrefix[] = "rodheat: ";

// Writes "rodheat: `text`" and a newline: a refusal, a failure, or a wait
// for another run.
void Tell(std::string_view text);

// Writes "rodheat: warning: `text`" and a newline: the run goes on.
void Warn(std::string_view text);

// The columns "rodheat: `text`" covers as a status line. On a terminal a
// line only stays erasable while it fits on one line of the screen: one
// that wraps leaves its first part above the cursor, beyond the reach of
// "\r". The caller shows only a line that fits.
int StatusColumns(std::string_view text);

// Shows "rodheat: `text`" as the status line on `stream`, a terminal, in
// place of the one shown before, which leaves no characters behind. A
// message erases it first; an interruption erases it too, before anything
// else. The next ShowStatus draws it again.
void ShowStatus(std::FILE* stream, std::string_view text);

// Whether a status line is shown on `stream` now.
bool StatusShown(std::FILE* stream);

// Erases the status line, if one is shown.
void ClearStatus();

// Anything that cannot be allocated after the memory check (an allocation
// of the standard library, say) ends the run with the message `text` and
// `status` instead of an abort. `text` must outlive the run.
void InitOutOfMemory(int status, const char* text);

// The out-of-memory handler's message (InitOutOfMemory), through Tell.
void TellOutOfMemory();

}  // namespace rodheat

#endif
