// The texts rodheat writes on standard error about its input.
#ifndef RODHEAT_DIAGNOSTICS_H
#define RODHEAT_DIAGNOSTICS_H

#include <cstdint>
#include <string>

namespace rodheat {

// Why `sections` cannot be used as the number of sections, or an empty
// string if it can. `readFailed` says the extraction that produced it
// failed: then 0 means no number was there, and INT_MAX or INT_MIN mean the
// number was out of range. `budgetBytes` is the memory the two profiles of
// doubles may take. The text is one line without its newline.
std::string SectionsProblem(int sections, bool readFailed,
                            std::uint64_t budgetBytes);

// The warning for a coefficient above 0.5, where the explicit scheme is
// unstable; one line without its newline.
std::string UnstableWarning(int sections, double coefficient);

// A byte count for people: "512 MiB", "23.4 GiB".
std::string ByteSize(std::uint64_t bytes);

}  // namespace rodheat

#endif
