// The texts rodheat writes on standard error about its input, and the
// decision on the number of sections.
#ifndef RODHEAT_DIAGNOSTICS_H
#define RODHEAT_DIAGNOSTICS_H

#include <cstdint>
#include <string>

#include "memory_budget.h"
#include "number_input.h"

namespace rodheat {

// How a number of sections was judged.
struct SectionsVerdict {
  NumberRead read;  // what the read of the number saw
  MemoryBudget budget = {0, MemoryKind::kFreeMemory};
  bool allocationFailed = false;  // within the budget, yet not allocated
  std::int64_t most = 0;          // the largest number that would be taken
};

// Why `sections`, read as `verdict.read` saw, cannot be used as the number
// of sections, or an empty string if it can. The text is one line without
// its newline: what is wrong, with the text the number was read from where
// that is not just the number, and what the number must be, naming
// `verdict.most` as the largest accepted.
std::string SectionsProblem(int sections, const SectionsVerdict& verdict);

// Judges `sections`, read as `read` saw, against the memory free now and,
// if it is usable, takes the memory of both profiles (ReserveProfiles).
// Returns the refusal, or an empty string when the run can go ahead.
std::string AcceptSections(int sections, const NumberRead& read);

// The warning for a usable number of sections whose digits ran straight
// into more text, which the temperatures are then read from; "" when a
// blank or the end of the input followed them. One line without its
// newline.
std::string SectionsRunOnWarning(int sections, const NumberRead& read);

// The warning for a coefficient above 0.5, where the explicit scheme is
// unstable; one line without its newline.
std::string UnstableWarning(int sections, double coefficient);

// A byte count for people: "512 MiB", "23.4 GiB".
std::string ByteSize(std::uint64_t bytes);

// `larger` and `smaller` (larger > smaller) in the same unit, with as many
// decimals as it takes for the two texts to differ.
void ByteSizes(std::uint64_t larger, std::uint64_t smaller,
               std::string* largerText, std::string* smallerText);

// What a memory figure measured, as the end of "more than the 1.2 GiB ...".
const char* MemoryKindText(MemoryKind kind);

// Anything that cannot be allocated after the memory check (an allocation
// of the standard library, say) ends the run with one message and the
// status of a refusal instead of an abort.
void InitOutOfMemory(int status);

}  // namespace rodheat

#endif
