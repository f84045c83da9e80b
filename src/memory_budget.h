// How many sections this process can really run, and the profile memory
// taken for them.
#ifndef RODHEAT_MEMORY_BUDGET_H
#define RODHEAT_MEMORY_BUDGET_H

#include <cstddef>
#include <cstdint>

#include "platform.h"

namespace rodheat {

// Kept back from every figure of free memory for the program's own needs
// beyond the two profiles: its buffers, the result file's stream, the
// allocator's headers and the stack.
constexpr std::uint64_t kMemoryMargin = std::uint64_t{8} << 20;

// The memory the two profiles may take: the tightest figure less the
// margin, and which figure that was. Linux grants allocations far beyond
// what it can back and kills the process later while it fills them, so a
// size check must be made against this, not against allocation success.
struct MemoryBudget {
  std::uint64_t bytes;
  MemoryKind kind;
  // A control group may bound the process more tightly, but could not be
  // read (MemoryFigures::controlGroupUnread).
  bool controlGroupUnread = false;
};
MemoryBudget TightestBudget(const MemoryFigures& figures);
MemoryBudget MemoryBudgetNow();

// Bounds every later MemoryBudgetNow() by `bytes` of free memory as well, as
// if the system had no more: for a process that runs the program many times
// in process (the fuzz target), which must never ask the host for more.
void CapMemoryBudget(std::uint64_t bytes);

// The most sections whose two profiles of doubles fit in `budgetBytes` and
// whose array sizes in bytes this platform can represent; never above
// INT_MAX.
std::int64_t MaxSections(std::uint64_t budgetBytes);

// Takes the memory of both profiles of `sections` doubles now, so that a
// number of sections the system cannot give is refused as soon as it is
// read. False if either allocation failed; nothing is then kept.
bool ReserveProfiles(int sections);

// Hands out the reserved profiles, the first call one, the second the
// other; null once both are taken.
double* TakeReservedProfile();

// The largest number of sections, at most `most`, whose two profiles can be
// allocated now, found by allocating and freeing again; `most` itself when
// that works, as it does wherever the budget is the real bound.
std::int64_t LargestReservable(std::int64_t most);

// The largest number of sections that can be promised to run, from
// `reservable` = LargestReservable(`most`): `reservable` itself when it is
// `most`, where memory, not the address space's layout, is the bound.
// Below it, the two profiles were too large for the free stretches of
// address space, which the random layout of the next run may shorten by
// `spread` bytes (AddressLayoutSpread): one profile of doubles then loses
// up to spread / 8 sections, and that many are kept back.
std::int64_t PromisedSections(std::int64_t reservable, std::int64_t most,
                              std::uint64_t spread);

}  // namespace rodheat

#endif
