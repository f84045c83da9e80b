/*
 * Returns at the first match, so "--version --help" gives kVersion, while "--help=x" alone gives
 * kRun.
 */
#include "arguments.h"

#include <cstring>

namespace rodheat {

Request RequestOf(int argc, const char* const* argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--help") == 0) return Request::kHelp;
    if (std::strcmp(argv[k], "--version") == 0) return Request::kVersion;
  }
  return Request::kRun;
}

}  // namespace rodheat
