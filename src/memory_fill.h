// Advice to the system on memory about to be filled: memory_fill-posix.cpp
// and memory_fill-win32.cpp, and CMake builds the one that fits.
#ifndef RODHEAT_MEMORY_FILL_H
#define RODHEAT_MEMORY_FILL_H

#include <cstddef>

namespace rodheat {

// Readies [data, data + bytes), fresh memory about to be filled in full (the
// straight build's profiles, the writer's repeated text), for the fill:
// asks for huge pages and has the system fault it all in at once where the
// system can, which costs less than a fault per page. Only hints: where it
// declines, the fill faults pages in.
void PrepareMemoryForFill(void* data, std::size_t bytes);

}  // namespace rodheat

#endif
