#include "process_state.h"

namespace rodheat {

ShownLine& ShownProgressLine() {
  static ShownLine line;
  return line;
}

int& OutOfMemoryStatus() {
  static int status = 1;
  return status;
}

bool& ErrorIsResult() {
  static bool same = false;
  return same;
}

}  // namespace rodheat
