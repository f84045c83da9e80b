// The texts of the messages about the user's input, each rendered from the
// decision it tells of. The texts come without the "rodheat: " and
// "warning: " in front of them, which Tell and Warn (message.h) add.
#ifndef RODHEAT_DIAGNOSTICS_H
#define RODHEAT_DIAGNOSTICS_H

#include <cstdint>
#include <string>

#include "memory_budget.h"
#include "number_input.h"
#include "stability.h"
#include "temperature_input.h"

namespace rodheat {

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

// What a memory figure measured, as the end of "more than the 1.2 GiB ...".
const char* MemoryKindText(MemoryKind kind);

// The systems whose users the help text speaks to: their program's name,
// the folder or directory, the exit statuses they see, the manual's name.
enum class HelpSystem { kPosix, kWindows };
#ifdef _WIN32
constexpr HelpSystem kThisSystem = HelpSystem::kWindows;
#else
constexpr HelpSystem kThisSystem = HelpSystem::kPosix;
#endif

// What --help prints: the usage, what the program reads and writes, its
// one environment variable, its exit statuses and where the manual is.
std::string HelpText(HelpSystem system = kThisSystem);

// What --version prints: "rodheat VERSION", the copyright and the licence.
std::string VersionText();

// For --help or --version whose text could not be written.
std::string StandardOutputFailure(int error);

}  // namespace rodheat

#endif
