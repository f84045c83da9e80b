#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "number_format.h"
#include "progress.h"

namespace rodheat {
namespace {

const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB",
                              "TiB",   "PiB", "EiB"};

// The unit ByteSize chooses for `bytes`, and the count in that unit.
int UnitOf(std::uint64_t bytes, double* size) {
  int unit = 0;
  *size = static_cast<double>(bytes);
  while (*size >= 1024 && unit < 6) {
    *size /= 1024;
    ++unit;
  }
  return unit;
}

std::string InUnit(std::uint64_t bytes, int unit, int decimals) {
  double size = static_cast<double>(bytes);
  for (int k = 0; k < unit; ++k) size /= 1024;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, size, kUnits[unit]);
  return text;
}

int outOfMemoryStatus = 1;

void OutOfMemory() {
  std::fflush(stdout);
  ClearProgressLine();
  std::fputs("rodheat: out of memory\n", stderr);
  std::exit(outOfMemoryStatus);
}

}  // namespace

std::string ByteSize(std::uint64_t bytes) {
  double size;
  const int unit = UnitOf(bytes, &size);
  const bool whole =
      unit == 0 || size >= 100 ||
      size == static_cast<double>(static_cast<std::uint64_t>(size));
  return InUnit(bytes, unit, whole ? 0 : 1);
}

void ByteSizes(std::uint64_t larger, std::uint64_t smaller,
               std::string* largerText, std::string* smallerText) {
  *largerText = ByteSize(larger);
  *smallerText = ByteSize(smaller);
  double largerSize, smallerSize;
  const int unit = UnitOf(larger, &largerSize);
  if (UnitOf(smaller, &smallerSize) != unit) return;  // plainly apart
  // In one unit with as many decimals: two texts that differ then show
  // which is larger.
  const auto decimals = [](const std::string& text) {
    const std::string::size_type point = text.find('.');
    return point == std::string::npos
               ? 0
               : static_cast<int>(text.find(' ') - point - 1);
  };
  int places = decimals(*largerText) > decimals(*smallerText)
                   ? decimals(*largerText)
                   : decimals(*smallerText);
  for (;; ++places) {
    *largerText = InUnit(larger, unit, places);
    *smallerText = InUnit(smaller, unit, places);
    if (*largerText != *smallerText) return;
    if (places == 3) break;
  }
  *largerText = std::to_string(larger) + " bytes";
  *smallerText = std::to_string(smaller) + " bytes";
}

const char* MemoryKindText(MemoryKind kind) {
  switch (kind) {
    case MemoryKind::kFreeMemory:
      return "of free memory";
    case MemoryKind::kControlGroup:
      return "left under the control group's memory limit";
    case MemoryKind::kAddressSpace:
      return "left under the address-space limit";
    case MemoryKind::kDataSize:
      return "left under the data-size limit";
    case MemoryKind::kVirtualMemory:
      return "of free virtual memory";
    case MemoryKind::kAddressRange:
      return "of address space left to a 32-bit process";
  }
  return "of memory available";
}

std::string SectionsProblem(int sections, const SectionsVerdict& verdict) {
  std::string accepted =
      verdict.most >= 1
          ? "; enter a whole number from 1 to " + std::to_string(verdict.most)
          : "; there is not enough memory for even one section";
  if (verdict.most >= 1 && verdict.budget.controlGroupUnread) {
    accepted +=
        ", or fewer if the memory limit of this process's control group, "
        "which could not be read, is tighter";
  }
  if (verdict.readFailed && sections == 0) {
    return "rodheat: no number of sections was read" + accepted;
  }
  if (verdict.readFailed) {
    return "rodheat: the number of sections is out of range" + accepted;
  }
  if (sections < 1) {
    return "rodheat: the number of sections must be at least 1, not " +
           std::to_string(sections) + accepted;
  }
  const std::uint64_t need =
      2 * sizeof(double) * static_cast<std::uint64_t>(sections);
  if (sections > MaxSections(verdict.budget.bytes)) {
    std::string needText, haveText;
    ByteSizes(need, verdict.budget.bytes, &needText, &haveText);
    return "rodheat: " + std::to_string(sections) + " sections need " +
           needText + " for the two temperature profiles, more than the " +
           haveText + " " + MemoryKindText(verdict.budget.kind) + accepted;
  }
  if (verdict.allocationFailed) {
    return "rodheat: the " + ByteSize(need) +
           " that the two temperature profiles of " + std::to_string(sections) +
           " sections need could not be allocated" + accepted;
  }
  return "";
}

std::string AcceptSections(int sections, bool readFailed) {
  SectionsVerdict verdict;
  verdict.readFailed = readFailed;
  verdict.budget = MemoryBudgetNow();
  const std::int64_t most = MaxSections(verdict.budget.bytes);
  if (!readFailed && sections >= 1 && sections <= most) {
    if (ReserveProfiles(sections)) return "";
    verdict.allocationFailed = true;
    verdict.most = PromisedSections(LargestReservable(sections - 1), sections,
                                    AddressLayoutSpread());
  } else {
    verdict.most =
        PromisedSections(LargestReservable(most), most, AddressLayoutSpread());
  }
  return SectionsProblem(sections, verdict);
}

std::string UnstableWarning(int sections, double coefficient) {
  char a[kMaxNumberLength + 1];
  a[FormatNumber(coefficient, ExponentDigitsFromEnvironment(), a)] = '\0';
  return std::string("rodheat: warning: the coefficient a = ") + a +
         " exceeds 0.5, so the explicit scheme is unstable for " +
         std::to_string(sections) + " sections and the rows grow without bound";
}

void InitOutOfMemory(int status) {
  outOfMemoryStatus = status;
  std::set_new_handler(OutOfMemory);
}

}  // namespace rodheat
