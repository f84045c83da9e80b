#include "progress.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "message.h"
#include "process.h"
#include "process_state.h"

namespace rodheat {
namespace {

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
  // The line on the terminal now: a message from anywhere in the program,
  // the out-of-memory handler's too, may have to erase it first.
  ShownLine& shown = ShownProgressLine();
  if (shown.stream == nullptr && projected < kWorthShowing) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "\r%sstep %d of %d",
                                   kPrefix, step, steps);
  std::fputs(line, out_);
  // A shorter line than the last one leaves no characters of it behind.
  for (int k = length; k < shown.length; ++k) std::fputc(' ', out_);
  std::fflush(out_);
  shown.stream = out_;
  if (length > shown.length) shown.length = length;
}

void Progress::Finish() {
  if (enabled_ && ShownProgressLine().stream == out_) ClearProgressLine();
}

void ClearProgressLine() {
  ShownLine& shown = ShownProgressLine();
  if (shown.stream == nullptr) return;
  std::fputc('\r', shown.stream);
  for (int k = 1; k < shown.length; ++k) std::fputc(' ', shown.stream);
  std::fputc('\r', shown.stream);
  std::fflush(shown.stream);
  shown = ShownLine();
}

}  // namespace rodheat
