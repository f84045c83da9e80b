// How many cases a differential sweep draws: a million unless the
// environment's RODHEAT_SWEEP_CASES says otherwise (the long sweeps set a
// billion).
#ifndef RODHEAT_TESTS_SWEEP_H
#define RODHEAT_TESTS_SWEEP_H

#include <cstdint>
#include <cstdlib>

namespace rodheat_test {

inline std::uint64_t SweepCases() {
  const char* setting = std::getenv("RODHEAT_SWEEP_CASES");
  if (setting != nullptr && *setting != '\0') {
    return std::strtoull(setting, nullptr, 10);
  }
  return 1000000;
}

}  // namespace rodheat_test

#endif
