#include "memory_budget.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <limits>

namespace rodheat {
namespace {

constexpr std::uint64_t kPerSection = 2 * sizeof(double);

// malloc, not new: a failed new throws, and when memory is that short even
// the exception may not be had, which aborts the process.
double* Allocate(std::int64_t sections) {
  const std::size_t count =
      sections > 0 ? static_cast<std::size_t>(sections) : 1;
  return static_cast<double*>(std::malloc(count * sizeof(double)));
}

// Both profiles of `sections` doubles into `pair`, or none of them.
bool AllocatePair(std::int64_t sections, double* pair[2]) {
  pair[0] = Allocate(sections);
  pair[1] = pair[0] == nullptr ? nullptr : Allocate(sections);
  if (pair[1] != nullptr) return true;
  std::free(pair[0]);
  pair[0] = nullptr;
  return false;
}

}  // namespace

MemoryBudget TightestBudget(const MemoryFigures& figures) {
  MemoryBudget budget = {std::numeric_limits<std::uint64_t>::max(),
                         MemoryKind::kFreeMemory, figures.controlGroupUnread,
                         figures.freeMemoryUnread};
  for (int k = 0; k < figures.count; ++k) {
    const MemoryFigure& figure = figures.figure[k];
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
                                const MemoryFigures& figures) {
  SectionsDecision decision;
  decision.sections = sections;
  decision.read = read;
  decision.budget = TightestBudget(figures);
  const std::int64_t most = MaxSections(decision.budget.bytes);
  if (read.failed) {
    decision.verdict = read.outOfRange ? SectionsVerdict::kOutOfRange
                                       : SectionsVerdict::kUnread;
  } else if (sections < 1) {
    decision.verdict = SectionsVerdict::kBelowOne;
  } else if (sections > most) {
    decision.verdict = SectionsVerdict::kOverBudget;
  } else if (AllocatePair(sections, decision.profiles)) {
    decision.verdict = SectionsVerdict::kAccepted;
    return decision;
  } else {
    decision.verdict = SectionsVerdict::kNotAllocated;
    decision.most = PromisedSections(LargestReservable(sections - 1), sections,
                                     AddressLayoutSpread());
    return decision;
  }
  decision.most =
      PromisedSections(LargestReservable(most), most, AddressLayoutSpread());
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

std::int64_t LargestReservable(std::int64_t most) {
  auto fits = [](std::int64_t sections) {
    double* pair[2];
    if (!AllocatePair(sections, pair)) return false;
    std::free(pair[0]);
    std::free(pair[1]);
    return true;
  };
  if (most < 1 || fits(most)) return most < 0 ? 0 : most;
  // fits(low) holds and fits(high) does not.
  std::int64_t low = 0;
  std::int64_t high = most;
  while (high - low > 1) {
    const std::int64_t middle = low + (high - low) / 2;
    (fits(middle) ? low : high) = middle;
  }
  return low;
}

std::int64_t PromisedSections(std::int64_t reservable, std::int64_t most,
                              std::uint64_t spread) {
  if (reservable >= most) return reservable;
  const std::uint64_t kept = (spread + sizeof(double) - 1) / sizeof(double);
  return static_cast<std::uint64_t>(reservable) > kept
             ? reservable - static_cast<std::int64_t>(kept)
             : 0;
}

}  // namespace rodheat
