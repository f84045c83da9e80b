// Advice on memory about to be filled, on Windows.
#include "memory_fill.h"

namespace rodheat {

void PrepareMemoryForFill(void*, std::size_t) {
  // Windows gives a large allocation fresh zeroed pages on first touch and
  // has no advice that would make the fill cheaper.
}

}  // namespace rodheat
