#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "number_format.h"
#include "progress.h"
#include "temperature_input.h"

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

// " (read from \"text\")" when the text `sections` was read from is more
// than the number itself ("0x", "-0", "007"), or "".
std::string ReadFromNote(int sections, const NumberRead& read) {
  const std::string text = TextReadFrom(read);
  if (text == std::to_string(sections)) return "";
  return " (read from " + QuotedRead(text) + ")";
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
  // The refusal is read after the program has ended, so it says what the
  // number must be rather than asking for one.
  const std::string most = std::to_string(verdict.most);
  std::string unread;
  if (verdict.budget.controlGroupUnread) {
    unread =
        ", or fewer if the memory limit of this process's control group, "
        "which could not be read, is tighter";
  }
  const std::string none = "; there is not enough memory for even one section";
  const std::string wholeNumber =
      verdict.most >= 1
          ? "; it must be a whole number from 1 to " + most + unread
          : none;
  const std::string atMost =
      verdict.most >= 1
          ? "; the number of sections must be at most " + most + unread
          : none;
  const NumberRead& read = verdict.read;
  if (read.failed && read.outOfRange) {
    return "rodheat: the number of sections " + QuotedRead(read.text) +
           " is out of range" + wholeNumber;
  }
  if (read.failed) {
    return "rodheat: the number of sections could not be read" +
           WhereUnread(read) + wholeNumber;
  }
  const std::string readFrom = ReadFromNote(sections, read);
  if (sections < 1) {
    return "rodheat: the number of sections is " + std::to_string(sections) +
           readFrom + wholeNumber;
  }
  const std::uint64_t need =
      2 * sizeof(double) * static_cast<std::uint64_t>(sections);
  if (sections > MaxSections(verdict.budget.bytes)) {
    std::string needText, haveText;
    ByteSizes(need, verdict.budget.bytes, &needText, &haveText);
    return "rodheat: " + std::to_string(sections) + " sections" + readFrom +
           " need " + needText + " for the two temperature profiles, more " +
           "than the " + haveText + " " + MemoryKindText(verdict.budget.kind) +
           atMost;
  }
  if (verdict.allocationFailed) {
    return "rodheat: the " + ByteSize(need) +
           " that the two temperature profiles of " + std::to_string(sections) +
           " sections" + readFrom + " need could not be allocated" + atMost;
  }
  return "";
}

std::string AcceptSections(int sections, const NumberRead& read) {
  SectionsVerdict verdict;
  verdict.read = read;
  verdict.budget = MemoryBudgetNow();
  const std::int64_t most = MaxSections(verdict.budget.bytes);
  if (!read.failed && sections >= 1 && sections <= most) {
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

std::string SectionsRunOnWarning(int sections, const NumberRead& read) {
  if (read.failed || read.stop < 0 || IsBlank(read.stop)) return "";
  return "rodheat: warning: the number of sections is " +
         std::to_string(sections) + ", read up to " +
         QuotedRead(std::string(1, static_cast<char>(read.stop))) +
         ", and the temperatures are read from there";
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
