/*
 * Turns the measured memory figures into a verdict on the requested number of sections, and on
 * acceptance hands over both profiles already allocated. The tightest figure less the margin gives
 * a budget, the budget gives a ceiling, and only a number within it is tried against the
 * allocator. A refusal instead works out the largest number to name, probing by allocation where
 * the address space may be the bound. The allocator is reached only through ProfileMemory.
 */
#include "memory_budget.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace rodheat {
namespace {

constexpr std::uint64_t kPerSection = 2 * sizeof(double);

// Both profiles of `sections` doubles from `memory` into `pair`, or none of
// them.
bool AllocatePair(std::int64_t sections, ProfileMemory& memory,
                  double* pair[2]) {
  // At least one double is asked for, as malloc(0) may return null, which would read as a failure.
  const std::size_t count =
      sections > 0 ? static_cast<std::size_t>(sections) : 1;
  // Both blocks are held at once, since room for one does not prove room for two.
  pair[0] = memory.Allocate(count);
  pair[1] = pair[0] == nullptr ? nullptr : memory.Allocate(count);
  if (pair[1] != nullptr) return true;
  if (pair[0] != nullptr) memory.Free(pair[0]);
  pair[0] = nullptr;
  return false;
}

// The number a refusal names where the budget allows `most`: `most` itself
// where the address space cannot bound two profiles, without allocating
// anything; where it can, what can be allocated now, less what another
// run's layout can take.
std::int64_t PromisedWithin(std::int64_t most, ProfileMemory& memory) {
  const std::uint64_t spread = memory.LayoutSpread();
  if (spread == 0) return most;
  return PromisedSections(LargestReservable(most, memory), most, spread);
}

}  // namespace

MemoryBudget TightestBudget(const MemoryFigures& figures) {
  MemoryBudget budget = {std::numeric_limits<std::uint64_t>::max(),
                         MemoryKind::kFreeMemory, figures.controlGroupUnread,
                         figures.freeMemoryUnread};
  for (int k = 0; k < figures.count; ++k) {
    const MemoryFigure& figure = figures.figure[k];
    // The comparison keeps the unsigned subtraction from wrapping: a figure at or below the margin
    // leaves 0.
    const std::uint64_t usable =
        figure.freeBytes > kMemoryMargin ? figure.freeBytes - kMemoryMargin : 0;
    if (usable < budget.bytes) {
      budget.bytes = usable;
      budget.kind = figure.kind;
    }
  }
  return budget;
}

SectionsDecision DecideSections(int sections, const NumberRead& read,
                                const MemoryFigures& figures,
                                ProfileMemory& memory) {
  SectionsDecision decision;
  decision.sections = sections;
  decision.read = read;
  decision.budget = TightestBudget(figures);
  const std::int64_t most = MaxSections(decision.budget.bytes);
  // A failed read is judged first, before the value of `sections` is relied on.
  if (read.failed) {
    decision.verdict = read.outOfRange ? SectionsVerdict::kOutOfRange
                                       : SectionsVerdict::kUnread;
  } else if (sections < 1) {
    decision.verdict = SectionsVerdict::kBelowOne;
  } else if (sections > most) {
    decision.verdict = SectionsVerdict::kOverBudget;
  } else if (AllocatePair(sections, memory, decision.profiles)) {
    decision.verdict = SectionsVerdict::kAccepted;
    return decision;
  } else {
    decision.verdict = SectionsVerdict::kNotAllocated;
    // `sections` itself has just failed, so the search starts one below it. Passing `sections` as
    // the bound keeps the result under it, so the layout's spread is taken off even if `sections`
    // - 1 fits.
    decision.most = PromisedSections(LargestReservable(sections - 1, memory),
                                     sections, memory.LayoutSpread());
    return decision;
  }
  decision.most = PromisedWithin(most, memory);
  decision.room = decision.most == most
                      ? decision.budget.bytes
                      : kPerSection * static_cast<std::uint64_t>(decision.most);
  return decision;
}

std::int64_t MaxSections(std::uint64_t budgetBytes) {
  // Each array's size in bytes must fit in a size_t and a ptrdiff_t.
  constexpr std::uint64_t kArrayLimit =
      static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) /
      sizeof(double);
  std::uint64_t most = budgetBytes / kPerSection;
  if (most > kArrayLimit) most = kArrayLimit;
  if (most > INT_MAX) most = INT_MAX;
  return static_cast<std::int64_t>(most);
}

std::int64_t LargestReservable(std::int64_t most, ProfileMemory& memory) {
  auto fits = [&memory](std::int64_t sections) {
    double* pair[2];
    if (!AllocatePair(sections, memory, pair)) return false;
    memory.Free(pair[0]);
    memory.Free(pair[1]);
    return true;
  };
  if (most < 1 || fits(most)) return most < 0 ? 0 : most;
  // fits(low) holds and fits(high) does not.
  std::int64_t low = 0;
  std::int64_t high = most;
  // Halves the gap until low and high are neighbours: with `most` 10 and room for 6, it tries 5, 7
  // and 6, then returns 6.
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (fits(middle) ? low : high) = middle;
  }
  return low;
}

std::int64_t PromisedSections(std::int64_t reservable, std::int64_t most,
                              std::uint64_t spread) {
  if (reservable >= most) return reservable;
  // Rounded up to whole doubles: a spread of 20 bytes keeps back 3 sections, so 10 reservable
  // become 7, and 3 or fewer become 0.
  const std::uint64_t kept = (spread + sizeof(double) - 1) / sizeof(double);
  return static_cast<std::uint64_t>(reservable) > kept
             ? reservable - static_cast<std::int64_t>(kept)
             : 0;
}

double* SystemProfileMemory::Allocate(std::size_t count) {
  // The product cannot overflow for counts from DecideSections, which allocates nothing above
  // MaxSections.
  return static_cast<double*>(std::malloc(count * sizeof(double)));
}

void SystemProfileMemory::Free(double* block) { std::free(block); }

std::uint64_t SystemProfileMemory::LayoutSpread() {
  return AddressLayoutSpread();
}

}  // namespace rodheat
