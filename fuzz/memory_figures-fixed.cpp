// The fuzz target's memory figures, in place of the system's: 10 MiB free,
// whatever the host has, so that the profiles of every run and the probes
// of a refusal stay small in a process that runs the program many times.
// Linked before the units' library, these definitions stand in for
// memory_figures-linux.cpp, which is then never taken from it.
#include "src/memory_figures.h"

namespace rodheat {
namespace {

constexpr std::uint64_t kFreeBytes = std::uint64_t{10} << 20;

}  // namespace

MemoryFigures ReadMemoryFigures() {
  MemoryFigures figures;
  figures.figure[figures.count++] = {MemoryKind::kFreeMemory, kFreeBytes};
  return figures;
}

std::uint64_t AddressLayoutSpread() { return 0; }

}  // namespace rodheat
