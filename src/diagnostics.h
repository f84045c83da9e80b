// The text of every message rodheat writes, each rendered from the decision
// or the facts it tells of: the user's input, the instability, what became
// of the outputs, and running out of memory. The texts come without the
// "rodheat: " and "warning: " in front of them, which Tell and Warn
// (message.h) add. Texts typed by the user are shown only through Quoted,
// so that they can never drive the terminal.
#ifndef RODHEAT_DIAGNOSTICS_H
#define RODHEAT_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_budget.h"
#include "number_input.h"
#include "output_report.h"
#include "stability.h"
#include "temperature_input.h"

namespace rodheat {

// The most characters of typed text a message shows; longer text is cut.
constexpr std::size_t kShownText = 24;

// `text` between double quotes as it may be shown on a terminal: printable
// ASCII as it is (with \ and " escaped), every other byte as \xHH, and cut
// to `most` characters of input, marked by "...".
std::string Quoted(std::string_view text, std::size_t most = kShownText);

// Why the number of sections of `decision`, a refusal, cannot be used: what
// is wrong, with the text the number was read from where that is not just
// the number, and what the number must be, naming the largest accepted.
// The refusal is read after the program has ended, so it says what the
// number must be rather than asking for one.
std::string SectionsRefusal(const SectionsDecision& decision);

// For a usable number of sections whose digits ran straight into more text
// (RanIntoText), which the temperatures are then read from.
std::string SectionsRunOnWarning(int sections, const NumberRead& read);

// For temperatures whose reads warn (TemperaturesRead::warns): which
// temperature, what stood there and the value used. `exponentDigits` is
// the number format's.
std::string TemperaturesWarning(const TemperaturesRead& read,
                                int exponentDigits);

// For a coefficient above 0.5, and the remedy.
std::string UnstableWarning(int sections, const Stability& stability,
                            int exponentDigits);

// A byte count for people: "512 MiB", "23.4 GiB".
std::string ByteSize(std::uint64_t bytes);

// `larger` and `smaller` (larger > smaller) in the same unit, with as many
// decimals as it takes for the two texts to differ.
void ByteSizes(std::uint64_t larger, std::uint64_t smaller,
               std::string* largerText, std::string* smallerText);

// The messages about `report`, for Tell: what failed, and what the other
// output still got.
std::vector<std::string> OutputMessages(const OutputReport& report);

// For standard output that is the result file itself
// (RowOutput::consoleIsResult).
std::string ConsoleIsResultWarning();

// For a result file that another run holds, said once before the wait
// (RowOutput's `waiting`).
std::string WaitingForResultText();

// The out-of-memory handler's message, ready before anything runs short.
const char* OutOfMemoryText();

// What a memory figure measured, as the end of "more than the 1.2 GiB ...".
const char* MemoryKindText(MemoryKind kind);

// The systems whose users some texts speak to in their own words: the
// program's name, folder or directory, the exit statuses they see, the
// manual's name.
enum class UserSystem { kPosix, kWindows };
#ifdef _WIN32
constexpr UserSystem kThisSystem = UserSystem::kWindows;
#else
constexpr UserSystem kThisSystem = UserSystem::kPosix;
#endif

// What --help prints: the usage, what the program reads and writes, its
// one environment variable, its exit statuses and where the manual is.
std::string HelpText(UserSystem system = kThisSystem);

// What --version prints: "rodheat VERSION", the copyright and the licence.
std::string VersionText();

// Why a file could not be written, for the messages: the system's text for
// `error`, an errno value, but on Windows, where a folder named
// "result.txt" is in the way, that.
std::string ErrorReason(int error, UserSystem system = kThisSystem);

// For --help or --version whose text could not be written.
std::string StandardOutputFailure(int error);

}  // namespace rodheat

#endif
