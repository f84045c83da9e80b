// How much memory this process can really count on.
#ifndef RODHEAT_MEMORY_BUDGET_H
#define RODHEAT_MEMORY_BUDGET_H

#include <cstddef>
#include <cstdint>

namespace rodheat {

// The smallest of: physical memory, the memory limit of the process's
// control group (and of its ancestors), and the address-space and data
// limits (RLIMIT_AS, RLIMIT_DATA). Linux grants allocations far beyond what
// it can back and kills the process later while it fills them, so a size
// check must be made against this figure, not against allocation success.
std::uint64_t MemoryBudgetBytes();

// The most sections whose two profiles of doubles fit in `budgetBytes` and
// whose array sizes in bytes are representable; never above INT_MAX.
std::int64_t MaxSections(std::uint64_t budgetBytes);

// Readies [data, data + bytes), about to be filled in full, for the fill:
// asks for huge pages for the whole 2 MiB pages inside it, and has the
// system fault it all in with one call. A large profile then costs a few
// hundred page faults instead of hundreds of thousands, taken in a batch.
// Only hints: where the system declines, the fill faults pages in as usual.
void PrepareProfileMemory(void* data, std::size_t bytes);

}  // namespace rodheat

#endif
