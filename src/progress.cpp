#include "progress.h"

#include <chrono>
#include <string>
#include <utility>

#include "message.h"
#include "process.h"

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

Progress::Progress(bool enabled, std::FILE* out, std::function<double()> clock,
                   std::function<int()> columns)
    : enabled_(enabled),
      out_(out),
      clock_(std::move(clock)),
      columns_(columns ? std::move(columns) : std::function<int()>([out] {
        return TerminalColumns(out);
      })),
      start_(enabled ? clock_() : 0) {}

Progress::~Progress() { Finish(); }

void Progress::Step(int step, int steps) {
  if (!enabled_ || step < 1) return;
  // Before step k, k rows (the first one and k - 1 steps) are written; at
  // that pace all steps + 1 rows would take this long.
  const double projected = (clock_() - start_) * (steps + 1) / step;
  // Once shown, the line stays until the end, whatever the pace.
  if (!StatusShown(out_) && projected < kWorthShowing) return;
  char text[32];
  std::snprintf(text, sizeof text, "step %d of %d", step, steps);
  if (LineFits(StatusColumns(text), columns_())) {
    ShowStatus(out_, text);
  } else if (StatusShown(out_)) {
    ClearStatus();
  }
}

bool LineFits(int columns, int terminalColumns) {
  // The last column is left free: a terminal may wrap as soon as it is
  // written (the Windows console does), and "\r" would then return to the
  // line below. A width that is not known is taken as wide enough.
  return terminalColumns <= 0 || columns < terminalColumns;
}

void Progress::Finish() {
  if (enabled_ && StatusShown(out_)) ClearStatus();
}

}  // namespace rodheat
