// The write floor: what a run would cost if it only had to move its bytes.
// Given the length in bytes of each row, it writes rows of exactly those
// lengths to standard output and to "result.txt" (emptied by the first row,
// appended by the others), opening and closing the file for every row, in
// the cheapest pieces: 256 KiB writes that end on multiples of 256 KiB in
// the file, as the program's own writes do, and a shorter last piece for
// each row, from a page-aligned buffer. No computing, no formatting. It is
// a C++ program linked to the shared C++ library, as rodheat's own dynamic
// build is: what a C++ program pays before main is counted in both.
//
// Usage: write_floor ROW_BYTES...
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kChunk = 1 << 18;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // From the C++ library's allocator, as a C++ program's buffer is.
  char* const chunk = static_cast<char*>(
      ::operator new(kChunk, std::align_val_t{4096}));
  for (std::size_t i = 0; i < kChunk; i += 2) {
    chunk[i] = '7';
    chunk[i + 1] = ' ';
  }
  std::uint64_t offset = 0;  // the file's size, where the next byte lands
  for (int row = 1; row < argc; ++row) {
    std::size_t left = std::strtoull(argv[row], nullptr, 10);
    const int flags = O_WRONLY | O_CREAT | (row == 1 ? O_TRUNC : O_APPEND);
    const int file = open("result.txt", flags, 0666);
    if (file < 0) {
      std::perror("write_floor: result.txt");
      return 1;
    }
    while (left > 0) {
      // Up to the next multiple of kChunk in the file, or the row's end.
      const std::size_t room = kChunk - offset % kChunk;
      const std::size_t size = left < room ? left : room;
      if (size == left) chunk[size - 1] = '\n';
      if (!WriteAll(1, chunk, size) || !WriteAll(file, chunk, size)) {
        std::perror("write_floor");
        return 1;
      }
      chunk[size - 1] = size % 2 == 0 ? ' ' : '7';
      left -= size;
      offset += size;
    }
    close(file);
  }
  ::operator delete(chunk, std::align_val_t{4096});
  return 0;
}
