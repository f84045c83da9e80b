/*
 * Builds the texts the program shows its user: refusals, warnings, output failures, help and
 * version. Each function turns a result that other code has already worked out into a string;
 * nothing here prints, reads input or keeps state between calls, and main hands the strings on to
 * be shown. The helpers in the unnamed namespace produce fragments, such as where a read stopped
 * or a size in its unit, which the public functions join into one sentence. Several of these
 * functions rely on the caller having checked that their message applies, and would otherwise word
 * a fault that did not happen.
 */
#include "diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "number_format.h"

namespace rodheat {
namespace {

// The width of 6 just holds "bytes" with its terminating NUL, so a longer name needs a wider
// array. The last index, 6, is also the bound in UnitOf. A 64-bit count is at most 16 EiB, so no
// larger unit is called for.
constexpr char kUnits[][6] = {"bytes", "KiB", "MiB", "GiB",
                              "TiB",   "PiB", "EiB"};

// The unit ByteSize chooses for `bytes`, and the count in that unit.
int UnitOf(std::uint64_t bytes, double* size) {
  int unit = 0;
  *size = static_cast<double>(bytes);
  // Exactly 1024 moves up a unit: 1048576 bytes become 1024 at unit 1 and then 1 at unit 2, "1
  // MiB". The bound on unit keeps the index inside kUnits.
  while (*size >= 1024 && unit < 6) {
    *size /= 1024;
    ++unit;
  }
  return unit;
}

// Writes the count in a unit the caller fixes instead of choosing one, so that ByteSizes can put
// two counts in the same unit.
std::string InUnit(std::uint64_t bytes, int unit, int decimals) {
  double size = static_cast<double>(bytes);
  // Dividing a double by 1024 changes only its exponent, so this gives exactly the size UnitOf
  // found. The one rounding is in the conversion above, for counts beyond 2^53.
  for (int k = 0; k < unit; ++k) size /= 1024;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, size, kUnits[unit]);
  return text;
}

// "1 section", "5 sections".
std::string Sections(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " section" : " sections");
}

std::string Number(double value, int exponentDigits) {
  char text[kMaxNumberLength];
  // The string takes its extent from FormatNumber's result, so it does not depend on a terminating
  // NUL in the buffer.
  return std::string(text, FormatNumber(value, exponentDigits, text));
}

// One character of the input, between quotes.
std::string QuotedCharacter(int c) {
  // c must be a real character, not the negative stop that marks the end of the input; callers
  // test for that first. Quoted makes a blank or control character visible.
  return Quoted(std::string(1, static_cast<char>(c)));
}

// What `read` took, followed by the character it stopped at unless that is
// a blank or the end of the input (or the text was cut): the word the
// number was read from, as far as it was looked at.
std::string TextReadFrom(const NumberRead& read) {
  std::string text = read.text;
  // A cut text lacks some of what was read, so the stop character does not directly follow it and
  // joining the two would show a word the user never typed.
  if (!read.cut && read.stop >= 0 && !IsBlank(read.stop)) {
    text += static_cast<char>(read.stop);
  }
  return text;
}

// Where a failed read could not go on, as the end of "... could not be
// read": why standard input could not be read, what the input is when it
// is UTF-16 text, ": the input ended", " at \"c\"" for a character no
// number starts with, or " from \"text\"" with TextReadFrom.
std::string WhereUnread(const NumberRead& failed) {
  // The read error and the UTF-16 case come first because the tests after them judge by text and
  // stop alone, and could only report where the read stopped, not the cause.
  if (failed.readError != 0) {
    return ": standard input cannot be read (" + ErrorReason(failed.readError) +
           ")";
  }
  if (failed.utf16) {
    return ": the input is UTF-16 text (it starts with a byte-order mark, as "
           "PowerShell 5's > writes); save it as plain text, as "
           "Out-File -Encoding ascii does";
  }
  if (failed.text.empty() && failed.stop < 0) return ": the input ended";
  // Nothing was taken: the character the number could not start with.
  if (failed.text.empty()) return " at " + QuotedCharacter(failed.stop);
  // Something was taken but made no number, so the whole word is shown, including the character
  // that spoiled it.
  return " from " + Quoted(TextReadFrom(failed));
}

// " (read from \"text\")" when the text `sections` was read from is more
// than the number itself ("0x", "-0", "007"), or "".
std::string ReadFromNote(int sections, const NumberRead& read) {
  const std::string text = TextReadFrom(read);
  // Compares with the plain decimal form of the number: "007" gives 7, whose text is "7", so the
  // note appears, while "7" followed by a blank gives none.
  if (text == std::to_string(sections)) return "";
  return " (read from " + Quoted(text) + ")";
}

// The end of "the first temperature ..." for a read that failed.
std::string FailedTemperature(const NumberRead& failed, int exponentDigits) {
  // An out-of-range number still carries a value that the run goes on with, so that value is
  // shown; every other failure is reported as 0.
  if (failed.outOfRange) {
    return Quoted(failed.text) + " is out of range, so it is " +
           Number(failed.value, exponentDigits);
  }
  return "could not be read" + WhereUnread(failed) + ", so it is 0";
}

}  // namespace

// The result is printable ASCII whatever the input holds, so odd bytes can neither break the
// message's line nor reach the terminal as control codes. The limit counts characters of the
// input, not of the result, where one byte may take four.
std::string Quoted(std::string_view text, std::size_t most) {
  std::string quoted = "\"";
  for (std::size_t k = 0; k < text.size() && k < most; ++k) {
    // Without the unsigned type, a byte above 127 could be negative where char is signed, and c >>
    // 4 would index before the start of kHex.
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      quoted += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      // The high four bits come first: a line feed, 10, has 0 and 10 and becomes \x0A.
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    }
  }
  // The dots go inside the closing quote and appear only if something was left out; a text of
  // exactly `most` characters is shown whole.
  if (text.size() > most) quoted += "...";
  return quoted + "\"";
}

std::string ByteSize(std::uint64_t bytes) {
  double size;
  const int unit = UnitOf(bytes, &size);
  // One decimal is kept only for a size below 100 that is not whole: 1536 bytes give "1.5 KiB",
  // 2048 give "2 KiB", and 102500, about 100.1 KiB, give "100 KiB".
  const bool whole =
      unit == 0 || size >= 100 ||
      size == static_cast<double>(static_cast<std::uint64_t>(size));
  return InUnit(bytes, unit, whole ? 0 : 1);
}

// Two different counts must not come out as the same text, or a message would say that a size is
// more than itself. Equal counts do end up alike, both in bytes.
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
    // Counts the digits between the point and the blank before the unit: in "1.5 KiB" these stand
    // at 1 and 3, so 3 - 1 - 1 = 1.
    const std::string::size_type point = text.find('.');
    return point == std::string::npos
               ? 0
               : static_cast<int>(text.find(' ') - point - 1);
  };
  int places = decimals(*largerText) > decimals(*smallerText)
                   ? decimals(*largerText)
                   : decimals(*smallerText);
  // For 102500 and 102400 bytes both texts start as "100 KiB"; no decimals leaves them equal, and
  // one gives "100.1 KiB" and "100.0 KiB". ByteSize shows at most one decimal, so places starts at
  // 0 or 1 and always reaches the stop at 3.
  for (;; ++places) {
    *largerText = InUnit(larger, unit, places);
    *smallerText = InUnit(smaller, unit, places);
    if (*largerText != *smallerText) return;
    // Sizes still alike at three decimals are written as whole byte counts, taken from the
    // integers and so free of rounding.
    if (places == 3) break;
  }
  *largerText = std::to_string(larger) + " bytes";
  *smallerText = std::to_string(smaller) + " bytes";
}

// Each phrase follows an amount, as in "more than the 2 GiB of free memory", so a new one must
// read on from there.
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
  // Reached only by a value outside the enumerators above. With no default label, compilers can
  // warn when a new kind is not handled.
  return "of memory available";
}

// Joins what was wrong with the number to the range that would be accepted. Where not even one
// section fits, both endings give way to the same statement, and the note on unread limits is
// dropped with them.
std::string SectionsRefusal(const SectionsDecision& decision) {
  const std::string most = std::to_string(decision.most);
  const MemoryBudget& budget = decision.budget;
  std::string unread;
  if (budget.freeMemoryUnread && budget.controlGroupUnread) {
    unread =
        ", or fewer if the free memory or the memory limit of this process's "
        "control group, which could not be read, is less";
  } else if (budget.freeMemoryUnread) {
    unread = ", or fewer if the free memory, which could not be read, is less";
  } else if (budget.controlGroupUnread) {
    unread =
        ", or fewer if the memory limit of this process's control group, "
        "which could not be read, is tighter";
  }
  const std::string none = "; there is not enough memory for even one section";
  const std::string wholeNumber =
      decision.most >= 1
          ? "; it must be a whole number from 1 to " + most + unread
          : none;
  // For a proper whole number that is merely too large, where only the upper limit is worth
  // telling; wholeNumber serves input that was no usable count at all.
  const std::string atMost =
      decision.most >= 1
          ? "; the number of sections must be at most " + most + unread
          : none;
  const NumberRead& read = decision.read;
  const int sections = decision.sections;
  // Two profiles of 8-byte doubles: 1000000 sections need 16000000 bytes, shown as "15.3 MiB". The
  // 64-bit type keeps the product from overflowing where size_t has 32 bits. For a negative count
  // the value is meaningless, but only the last two verdicts use it.
  const std::uint64_t need =
      2 * sizeof(double) * static_cast<std::uint64_t>(sections);
  switch (decision.verdict) {
    // There is nothing to refuse, so the result is the empty string; main asks only after a
    // decision that was not accepted.
    case SectionsVerdict::kAccepted:
      break;
    case SectionsVerdict::kOutOfRange:
      return "the number of sections " + Quoted(read.text) +
             " is out of range" + wholeNumber;
    case SectionsVerdict::kUnread:
      return "the number of sections could not be read" + WhereUnread(read) +
             wholeNumber;
    case SectionsVerdict::kBelowOne:
      return "the number of sections is " + std::to_string(sections) +
             ReadFromNote(sections, read) + wholeNumber;
    case SectionsVerdict::kOverBudget: {
      std::string needText, haveText;
      ByteSizes(need, decision.room, &needText, &haveText);
      return Sections(sections) + ReadFromNote(sections, read) +
             (sections == 1 ? " needs " : " need ") + needText +
             " for the two temperature profiles, more than the " + haveText +
             " " + MemoryKindText(decision.budget.kind) + atMost;
    }
    case SectionsVerdict::kNotAllocated:
      return "the " + ByteSize(need) +
             " that the two temperature profiles of " + Sections(sections) +
             ReadFromNote(sections, read) + " need could not be allocated" +
             atMost;
  }
  return "";
}

// Needs a read that stopped at a character, which main checks with RanIntoText before calling.
std::string SectionsRunOnWarning(int sections, const NumberRead& read) {
  return "the number of sections is " + std::to_string(sections) +
         ", read up to " + QuotedCharacter(read.stop) +
         ", and the temperatures are read from there";
}

// The last temperature is read from where the first one stopped, so one slip can spoil both, and
// the branches follow that order. With nothing to warn about the text is empty; main asks warns()
// first.
std::string TemperaturesWarning(const TemperaturesRead& read,
                                int exponentDigits) {
  const NumberRead& first = read.first;
  const NumberRead& last = read.last;
  if (first.failed) {
    return "the first temperature " + FailedTemperature(first, exponentDigits) +
           ", and the last temperature is not read and is 0";
  }
  const auto upTo = [](const NumberRead& r) {
    return " up to " + QuotedCharacter(r.stop);
  };
  std::string text;
  if (RanIntoText(first)) {
    // The last temperature was read from where the first one stopped.
    text = "the first temperature is " + Number(first.value, exponentDigits) +
           ", read" + upTo(first) + ", and the last temperature ";
    if (last.failed) {
      text += FailedTemperature(last, exponentDigits);
    } else {
      text += "is " + Number(last.value, exponentDigits) + ", read from there" +
              (RanIntoText(last) ? upTo(last) : "");
    }
  } else if (last.failed) {
    text = "the last temperature " + FailedTemperature(last, exponentDigits);
  } else if (RanIntoText(last)) {
    text = "the last temperature is " + Number(last.value, exponentDigits) +
           ", read" + upTo(last);
  }
  if (read.decimalComma()) text += "; the decimal point is \".\"";
  return text;
}

// States that the limit is exceeded without testing it, so it must be called only when stable() is
// false.
std::string UnstableWarning(int sections, const Stability& stability,
                            int exponentDigits) {
  return "the coefficient a = " +
         Number(stability.coefficient, exponentDigits) +
         " exceeds 0.5, so the explicit scheme is unstable for " +
         std::to_string(sections) +
         " sections and the rows grow without bound; it is at most 0.5 for up "
         "to " +
         std::to_string(stability.mostStable) + " sections";
}

// Gives no message, one or two, standard output before the file. Each also says whether the other
// place has every row, so the user knows if the results survive.
std::vector<std::string> OutputMessages(const OutputReport& report) {
  std::vector<std::string> messages;
  const std::string path = Quoted(kResultPath);
  // A reader that went away gets no message here, since main then ends the process as a broken
  // pipe.
  if (report.consoleError != 0 && !report.readerGone) {
    // Where it stopped, if before the end; what came after those rows may
    // be part of a row.
    std::string got;
    if (report.consoleRows == 0) {
      got = "; it got no row whole";
    } else if (report.consoleRows < report.rows) {
      // With 3 of 11 rows this reads "the first 3 of the 11 rows"; for a single row the number is
      // left out, "the first of the 11 rows". If every row arrived, got stays empty.
      got =
          "; it got only the first " +
          (report.consoleRows == 1 ? std::string()
                                   : std::to_string(report.consoleRows) + " ") +
          "of the " + std::to_string(report.rows) + " rows whole";
    }
    messages.push_back(
        std::string("cannot write to standard output: ") +
        ErrorReason(report.consoleError) + got +
        (report.resultError == 0 ? " (every row is in " + path + ")" : ""));
  }
  if (report.resultError != 0) {
    std::string holds;
    if (report.resultRows == 0) {
      holds = "it holds none of this run's rows";
      if (report.resultPartial) holds += " but may hold part of the first";
    } else {
      holds =
          "it holds only the first " +
          (report.resultRows == 1 ? std::string()
                                  : std::to_string(report.resultRows) + " ") +
          "of the " + std::to_string(report.rows) + " rows";
      if (report.resultPartial) holds += " and may hold part of the next";
    }
    // When standard output is the result file itself, it is no second copy and cannot be offered
    // as one.
    const bool consoleHasAll =
        report.consoleError == 0 && !report.consoleIsResult;
    messages.push_back(
        "cannot write " + path + ": " + ErrorReason(report.resultError) + "; " +
        holds + (consoleHasAll ? " (every row went to standard output)" : ""));
  }
  return messages;
}

std::string ConsoleIsResultWarning() {
  return "standard output is " + Quoted(kResultPath) +
         " itself, so each row is written to it once";
}

std::string WaitingForResultText() {
  return "waiting for another run to finish writing " + Quoted(kResultPath);
}

// A literal needs no allocation, so it is still available once memory has run out.
const char* OutOfMemoryText() { return "out of memory"; }

// The system is an argument, not a preprocessor choice, so either text can be built on any
// platform. The ten steps, the 11 rows and the exit statuses are written out here and must be kept
// in step with N and the kExit constants in main.cpp.
std::string HelpText(UserSystem system) {
  const bool windows = system == UserSystem::kWindows;
  std::string text = windows ? "Usage: rodheat.exe [--help | --version]\n"
                             : "Usage: rodheat [--help | --version]\n";
  text +=
      "Compute how heat spreads along a rod whose two ends are held at fixed\n"
      "temperatures, over ten steps of the explicit finite-difference "
      "scheme.\n"
      "\n"
      "rodheat asks on standard input for the number of sections, then for "
      "the\n"
      "first and the last temperature; the three numbers may come from a "
      "pipe\n"
      "or a file as well. It writes the starting temperature profile and "
      "the\n"
      "profile after each step, one row of numbers each, to standard output\n"
      "after its two prompts, and the same 11 rows, without the prompts, to\n";
  text += windows ? "result.txt in the current folder.\n"
                  : "result.txt in the current directory.\n";
  text +=
      "\n"
      "      --help     display this help and exit\n"
      "      --version  output version information and exit\n"
      "Any other argument is ignored.\n"
      "\n"
      "Environment:\n"
      "  PRINTF_EXPONENT_DIGITS  a first character of 0, 1 or 2 gives "
      "exponents\n"
      "                          of at least two digits (1e+06), not three "
      "(1e+006)\n"
      "\n"
      "Exit status:\n"
      "  0    a complete run\n"
      "  1    the number of sections was refused (result.txt is left as it "
      "was),\n"
      "       or memory ran out\n"
      "  2    result.txt or standard output could not be written\n";
  if (windows) {
    // Both forms are the same 32 bits, signed and unsigned: 3221225786 - 4294967296 = -1073741510.
    text +=
        "  -1073741510  (0xC000013A) stopped by Ctrl+C or Ctrl+Break\n"
        "\n"
        "The full manual is rodheat.html, beside rodheat.exe.\n";
  } else {
    // These are the statuses a shell reports for a process ended by a signal, 128 plus its number:
    // 2, 15 and 1 on the first line, 13 for SIGPIPE.
    text +=
        "  130  interrupted by SIGINT (143: SIGTERM, 129: SIGHUP)\n"
        "  141  the reader of standard output went away (SIGPIPE)\n"
        "\n"
        "The full manual: see rodheat(1) (man rodheat).\n";
  }
  return text;
}

std::string VersionText() {
  // RODHEAT_VERSION must be defined as a string literal, because it is joined to its neighbours at
  // compile time.
  return "rodheat " RODHEAT_VERSION
         "\n"
         "Copyright (c) 2026 the rodheat developers\n"
         "MIT licence: free to use, change and share; there is NO WARRANTY.\n";
}

std::string ErrorReason(int error, UserSystem system) {
  // Windows has no such error of its own: the file operations give it for
  // a folder that stands where the file would.
  if (system == UserSystem::kWindows && error == EISDIR) {
    return "a folder of that name is in the way";
  }
  // Returning a std::string copies the text at once, which matters because a later strerror call
  // may overwrite its buffer.
  return std::strerror(error);
}

// For the --help and --version texts, which have no rows to count; a run's own failures are worded
// by OutputMessages.
std::string StandardOutputFailure(int error) {
  return "cannot write to standard output: " + ErrorReason(error);
}

}  // namespace rodheat
