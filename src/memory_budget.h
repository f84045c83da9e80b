// The decision on the number of sections: whether this process can really
// run that many, and the memory of both profiles, taken for the run.
#ifndef RODHEAT_MEMORY_BUDGET_H
#define RODHEAT_MEMORY_BUDGET_H

#include <cstddef>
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

// Where the two profiles are placed: the system's allocator in the address
// space of this process (SystemProfileMemory), or the tests' stand-in.
class ProfileMemory {
 public:
  // One block of `count` doubles, or null where it cannot be had.
  virtual double* Allocate(std::size_t count) = 0;
  virtual void Free(double* block) = 0;
  // How far the random layout of the address space can move its free
  // stretches from one run to the next (AddressLayoutSpread): more than 0
  // where the address space is small enough for two profiles that the
  // budget allows to find no room in it (a 32-bit process), and 0 where it
  // is vast beside any two profiles (a 64-bit process), so that only the
  // memory the budget measures can bound them.
  virtual std::uint64_t LayoutSpread() = 0;

 protected:
  ~ProfileMemory() = default;
};

// malloc and free, not new: a failed new throws, and when memory is that
// short even the exception may not be had, which aborts the process.
// AddressLayoutSpread of this process. It holds no state.
class SystemProfileMemory final : public ProfileMemory {
 public:
  double* Allocate(std::size_t count) override;
  void Free(double* block) override;
  std::uint64_t LayoutSpread() override;
};

// Judges `sections`, read as `read` saw, against `figures` (what
// ReadMemoryFigures gives) and, if it is usable, takes the memory of both
// profiles from `memory`. A refusal names the largest number that would be
// taken: below the budget's where allocations fail first. It allocates
// only what it needs: the two profiles of a number it accepts; where they
// cannot be had, or in a refusal where the address space may be the
// bound (LayoutSpread above 0), the blocks of the search for the largest
// number that can be; in any other refusal nothing.
SectionsDecision DecideSections(int sections, const NumberRead& read,
                                const MemoryFigures& figures,
                                ProfileMemory& memory);

// The most sections whose two profiles of doubles fit in `budgetBytes` and
// whose array sizes in bytes this platform can represent; never above
// INT_MAX.
std::int64_t MaxSections(std::uint64_t budgetBytes);

// The largest number of sections, at most `most`, whose two profiles can be
// allocated now from `memory`, found by allocating and freeing again:
// `most` itself when that works, else a number whose two profiles were
// allocated (or 0) and one more whose were not; 0 when `most` is below 1.
// Everything it allocates is freed before it returns.
std::int64_t LargestReservable(std::int64_t most, ProfileMemory& memory);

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
