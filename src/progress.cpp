#include "progress.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "platform.h"

namespace rodheat {
namespace {

// The line on the terminal now, and where it went: a message from anywhere
// in the program may have to erase it first.
std::FILE* shownOn = nullptr;
int shownLength = 0;

constexpr double kWorthShowing = 1.0;  // seconds, projected for the run

}  // namespace

bool ProgressWanted() { return IsTerminal(stderr) && !IsTerminal(stdout); }

double MonotonicSeconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Progress::Progress(bool enabled, std::FILE* out, std::function<double()> clock)
    : enabled_(enabled),
      out_(out),
      clock_(std::move(clock)),
      start_(enabled ? clock_() : 0) {}

Progress::~Progress() { Finish(); }

void Progress::Step(int step, int steps) {
  if (!enabled_ || step < 1) return;
  // Before step k, k rows (the first one and k - 1 steps) are written; at
  // that pace all steps + 1 rows would take this long.
  const double projected = (clock_() - start_) * (steps + 1) / step;
  if (shownOn == nullptr && projected < kWorthShowing) return;
  char line[64];
  const int length =
      std::snprintf(line, sizeof line, "\rrodheat: step %d of %d", step, steps);
  std::fputs(line, out_);
  // A shorter line than the last one leaves no characters of it behind.
  for (int k = length; k < shownLength; ++k) std::fputc(' ', out_);
  std::fflush(out_);
  shownOn = out_;
  shownLength = length > shownLength ? length : shownLength;
}

void Progress::Finish() {
  if (shownOn == out_ && enabled_) ClearProgressLine();
}

void ClearProgressLine() {
  if (shownOn == nullptr) return;
  std::fputc('\r', shownOn);
  for (int k = 1; k < shownLength; ++k) std::fputc(' ', shownOn);
  std::fputc('\r', shownOn);
  std::fflush(shownOn);
  shownOn = nullptr;
  shownLength = 0;
}

}  // namespace rodheat
