#include "diagnostics.h"

#include <cstdio>

#include "memory_budget.h"
#include "number_format.h"

namespace rodheat {

std::string ByteSize(std::uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB",
                                       "TiB",   "PiB", "EiB"};
  int unit = 0;
  double size = static_cast<double>(bytes);
  while (size >= 1024 && unit < 6) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0 || size >= 100 || size == static_cast<std::uint64_t>(size)) {
    std::snprintf(text, sizeof text, "%.0f %s", size, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
  }
  return text;
}

std::string SectionsProblem(int sections, bool readFailed,
                            std::uint64_t budgetBytes) {
  const std::int64_t most = MaxSections(budgetBytes);
  const std::string accepted =
      "; enter a whole number from 1 to " + std::to_string(most);
  if (readFailed && sections == 0) {
    return "rodheat: no number of sections was read" + accepted;
  }
  if (readFailed) {
    return "rodheat: the number of sections is out of range" + accepted;
  }
  if (sections < 1) {
    return "rodheat: the number of sections must be at least 1, not " +
           std::to_string(sections) + accepted;
  }
  if (sections > most) {
    const std::uint64_t need =
        2 * sizeof(double) * static_cast<std::uint64_t>(sections);
    return "rodheat: " + std::to_string(sections) + " sections need " +
           ByteSize(need) +
           " for the two temperature profiles, more than the " +
           ByteSize(budgetBytes) + " of memory available" + accepted;
  }
  return "";
}

std::string UnstableWarning(int sections, double coefficient) {
  char a[kMaxNumberLength + 1];
  a[FormatNumber(coefficient, ExponentDigitsFromEnvironment(), a)] = '\0';
  return std::string("rodheat: warning: the coefficient a = ") + a +
         " exceeds 0.5, so the explicit scheme is unstable for " +
         std::to_string(sections) + " sections and the rows grow without bound";
}

}  // namespace rodheat
