// The decision on the number of sections: whether this process can really
// run that many, and the memory of both profiles, taken for the run.
#ifndef RODHEAT_MEMORY_BUDGET_H
#define RODHEAT_MEMORY_BUDGET_H

#include <cstdint>

#include "memory_figures.h"
#include "number_input.h"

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
  // Nor could the free memory (MemoryFigures::freeMemoryUnread).
  bool freeMemoryUnread = false;
};
MemoryBudget TightestBudget(const MemoryFigures& figures);

// Why a number of sections was refused, or that it was accepted.
enum class SectionsVerdict {
  kAccepted,
  kUnread,        // no number could be read
  kOutOfRange,    // the number read is beyond the range of int
  kBelowOne,      // 0 or negative
  kOverBudget,    // the two profiles need more than the budget
  kNotAllocated,  // within the budget, yet the profiles could not be had
};

// The decision on a number of sections, with what it was judged by.
struct SectionsDecision {
  SectionsVerdict verdict = SectionsVerdict::kUnread;
  int sections = 0;  // the number as read
  NumberRead read;   // what the read of the number saw
  MemoryBudget budget = {0, MemoryKind::kFreeMemory};
  // A refusal: the largest number of sections that would be taken, 0 when
  // not even one would be.
  std::int64_t most = 0;
  // The room a refusal over the budget names, whose two profiles of
  // doubles hold `most` sections (MaxSections(room) == most): the budget's
  // bytes, or what `most` sections take where the pieces of the address
  // space bound the number below what the budget leaves.
  std::uint64_t room = 0;
  // Accepted: the memory of the two profiles of `sections` doubles, taken
  // now, so that a number the system cannot give is refused as soon as it
  // is read. Its owner is the run; it is never freed. Null in a refusal.
  double* profiles[2] = {nullptr, nullptr};

  bool accepted() const { return verdict == SectionsVerdict::kAccepted; }
};

// Judges `sections`, read as `read` saw, against `figures` (what
// ReadMemoryFigures gives) and, if it is usable, takes the memory of both
// profiles. A refusal names the largest number that would be taken: below
// the budget's where allocations fail first.
SectionsDecision DecideSections(int sections, const NumberRead& read,
                                const MemoryFigures& figures);

// The most sections whose two profiles of doubles fit in `budgetBytes` and
// whose array sizes in bytes this platform can represent; never above
// INT_MAX.
std::int64_t MaxSections(std::uint64_t budgetBytes);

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
