/* The limit floor: the least a process can take to leave a run's bytes on
 * both outputs. A plain C program, linked statically, so that nothing is
 * loaded or started before main; it writes rows of the lengths given, to
 * standard output and to "result.txt" (emptied by the first row, appended
 * by the others, opened and closed for every row), from one page-aligned
 * buffer, in 256 KiB pieces that end on multiples of 256 KiB in the file,
 * and a shorter last piece for each row. No computing, no formatting.
 *
 * Usage: limit_floor ROW_BYTES...
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define CHUNK ((size_t)1 << 18)

static char chunk[CHUNK] __attribute__((aligned(4096)));

static int WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return 0;
    data += n;
    size -= (size_t)n;
  }
  return 1;
}

int main(int argc, char **argv) {
  for (size_t i = 0; i < CHUNK; i += 2) {
    chunk[i] = '7';
    chunk[i + 1] = ' ';
  }
  unsigned long long offset =
      0; /* the file's size, where the next byte lands */
  for (int row = 1; row < argc; ++row) {
    size_t left = strtoull(argv[row], NULL, 10);
    const int flags = O_WRONLY | O_CREAT | (row == 1 ? O_TRUNC : O_APPEND);
    const int file = open("result.txt", flags, 0666);
    if (file < 0) {
      perror("limit_floor: result.txt");
      return 1;
    }
    while (left > 0) {
      /* Up to the next multiple of CHUNK in the file, or the row's end. */
      const size_t room = CHUNK - offset % CHUNK;
      const size_t size = left < room ? left : room;
      if (size == left) chunk[size - 1] = '\n';
      if (!WriteAll(1, chunk, size) || !WriteAll(file, chunk, size)) {
        perror("limit_floor");
        return 1;
      }
      chunk[size - 1] = size % 2 == 0 ? ' ' : '7';
      left -= size;
      offset += size;
    }
    close(file);
  }
  return 0;
}
