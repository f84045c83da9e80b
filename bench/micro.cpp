// Micro-benchmarks of the pieces of a step: formatting a value, one update,
// and a row's worth of output through the writer (to /dev/null).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "src/extended.h"
#include "src/number_format.h"
#include "src/row_output.h"

namespace {

void BM_FormatNumber(benchmark::State& state) {
  // The fixed seed gives every run the same inputs, and drawing them before the loop keeps the
  // generator out of the timing.
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> values(-1e6, 1e6);
  std::vector<double> inputs(1024);
  for (double& v : inputs) v = values(random);
  char text[rodheat::kMaxNumberLength];
  std::size_t k = 0;
  for (auto _ : state) {
    // The mask wraps k over the 1024 inputs, which works because that count is a power of two: k =
    // 1024 reads inputs[0] again.
    benchmark::DoNotOptimize(
        rodheat::FormatNumber(inputs[k++ & 1023], 3, text));
  }
}
BENCHMARK(BM_FormatNumber);

void BM_StepValue(benchmark::State& state) {
  const double a = rodheat::Coefficient(1000);
  double left = 20.5, mid = 21.25, right = 80;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mid = rodheat::StepValue(left, mid, right, a));
    // For a finite mid this restores 21.25, so every step starts from the same values, yet it
    // still depends on the last result, which makes the steps run one after another instead of
    // overlapping.
    mid = 21.25 + (mid - mid);
  }
}
BENCHMARK(BM_StepValue);

// One row of `range(0)` values: all equal (through PutRepeated), or all
// different (through Put).
void BM_RowRepeated(benchmark::State& state) {
  std::FILE* console = std::fopen("/dev/null", "w");
  auto output = std::make_unique<rodheat::RowOutput>(rodheat::SystemFiles(),
                                                     "/dev/null", console);
  for (auto _ : state) {
    rodheat::RowWriter row(*output, rodheat::RowStart::kNewFile);
    row.PutRepeated(20.5, state.range(0));
    row.Close();
  }
  // Five bytes a value: the four characters of 20.5 and a separator, so 5,242,880 for a row of 1
  // << 20.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 5);
  std::fclose(console);
}
BENCHMARK(BM_RowRepeated)->Arg(1 << 20);

void BM_RowDistinct(benchmark::State& state) {
  std::FILE* console = std::fopen("/dev/null", "w");
  auto output = std::make_unique<rodheat::RowOutput>(rodheat::SystemFiles(),
                                                     "/dev/null", console);
  for (auto _ : state) {
    rodheat::RowWriter row(*output, rodheat::RowStart::kNewFile);
    // Values run from 20.5 to 65555.5, no two alike; their lengths differ, so the rate below
    // counts items, not bytes.
    for (int i = 0; i < state.range(0); ++i) row.Put(20.5 + i);
    row.Close();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::fclose(console);
}
BENCHMARK(BM_RowDistinct)->Arg(1 << 16);

}  // namespace
