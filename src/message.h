// The one path for every message rodheat writes: refusals, warnings and
// failures. A message is one line on standard error that begins
// "rodheat: "; standard output is flushed first and the progress line
// erased, so that on a terminal the message stands after the text shown so
// far, on a line of its own. Texts typed by the user are shown only
// through Quoted, so that they can never drive the terminal.
#ifndef RODHEAT_MESSAGE_H
#define RODHEAT_MESSAGE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace rodheat {

// What every line rodheat writes on standard error begins with: each
// message, and the progress line.
constexpr char kPrefix[] = "rodheat: ";

// Writes "rodheat: `text`" and a newline: a refusal or a failure.
void Tell(std::string_view text);

// Writes "rodheat: warning: `text`" and a newline: the run goes on.
void Warn(std::string_view text);

// The most characters of typed text a message shows; longer text is cut.
constexpr std::size_t kShownText = 24;

// `text` between double quotes as it may be shown on a terminal: printable
// ASCII as it is (with \ and " escaped), every other byte as \xHH, and cut
// to `most` characters of input, marked by "...".
std::string Quoted(std::string_view text, std::size_t most = kShownText);

// Anything that cannot be allocated after the memory check (an allocation
// of the standard library, say) ends the run with the message "out of
// memory" and `status` instead of an abort.
void InitOutOfMemory(int status);

// The out-of-memory handler's message, "out of memory", unless standard
// error is the result file once the rows have begun (ErrorIsResult), where
// it would land over them.
void TellOutOfMemory();

}  // namespace rodheat

#endif
