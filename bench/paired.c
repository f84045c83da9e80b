/* Whole runs of two programs measured side by side: for each comparison and
 * each number of sections, rounds of A B B A, each run timed from just
 * before fork to the return of wait4. A round's ratio is
 * (A1 + A2) / (B1 + B2), which a steady drift of the machine leaves alone;
 * the figure is the median of the rounds' ratios, with a bootstrap 95%
 * interval of that median. Peak memory (ru_maxrss) is checked against
 * 16 * S + 8 MiB.
 *
 *   paired [--rounds N] [--sizes S,S,...] [--rows-from PROGRAM] [--dir DIR]
 *          --compare A B ...
 *
 * A and B are [NAME=][floor:]PATH. A program is given "S 20.5 80" on
 * standard input; a floor (floor:) gets, as arguments, the length of each
 * row that a program of the same comparison (or, for two floors, the
 * --rows-from program) wrote to result.txt. Standard output and standard
 * error go to /dev/null, result.txt to DIR, where it is removed before
 * every run, outside the timing. --rounds, --sizes and --rows-from apply
 * to the comparisons after them. Exit status 1 when a run fails, 2 on a
 * usage error.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_SIZES 16
#define MAX_COMPARISONS 16
#define ROWS 11
#define RESAMPLES 10000

struct Program {
  const char *name;
  const char *path;
  int floor; /* given the row lengths as arguments, no input */
};

struct Comparison {
  struct Program a, b;
  char *rowsFrom; /* for two floors: the program that gives the rows */
  int rounds;
  int sizeCount;
  long sizes[MAX_SIZES];
};

struct Sample {
  double seconds;
  long maxRssKiB;
};

static void Die(const char *what) {
  fprintf(stderr, "paired: %s: %s\n", what, strerror(errno));
  exit(1);
}

static void Usage(const char *problem) {
  if (problem) fprintf(stderr, "paired: %s\n", problem);
  fprintf(stderr,
          "usage: paired [--rounds N] [--sizes S,S,...] [--rows-from PROGRAM] "
          "[--dir DIR] --compare [NAME=][floor:]PATH [NAME=][floor:]PATH "
          "...\n");
  exit(2);
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static struct Program ParseProgram(char *text) {
  struct Program p = {NULL, text, 0};
  char *equals = strchr(text, '=');
  const char *slash = strchr(text, '/');
  if (equals && (!slash || slash > equals)) {
    *equals = '\0';
    p.name = text;
    p.path = equals + 1;
  }
  if (strncmp(p.path, "floor:", 6) == 0) {
    p.floor = 1;
    p.path += 6;
  }
  if (!p.name) {
    const char *last = strrchr(p.path, '/');
    p.name = last ? last + 1 : p.path;
  }
  return p;
}

static int ParseSizes(const char *text, long *sizes) {
  int count = 0;
  for (const char *at = text; *at;) {
    char *end;
    errno = 0;
    const long size = strtol(at, &end, 10);
    if (end == at || errno || size < 1 || count == MAX_SIZES) {
      Usage("--sizes takes up to 16 positive numbers, comma-separated");
    }
    sizes[count++] = size;
    at = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') Usage("--sizes takes numbers, comma-separated");
  }
  if (count == 0) Usage("--sizes takes at least one number");
  return count;
}

/* One run of `argv` in the current directory, standard input from `input`
 * (or /dev/null), standard output and error to /dev/null. */
static struct Sample Run(char *const *argv, const char *input) {
  if (unlink("result.txt") != 0 && errno != ENOENT) Die("unlink result.txt");
  const int in = open(input ? input : "/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0) Die("open");
  struct rusage usage;
  int status = 0;
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    execv(argv[0], argv);
    _exit(127);
  }
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait4");
  const double stop = Now();
  close(in);
  close(out);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "paired: %s failed (wait status %d)\n", argv[0], status);
    exit(1);
  }
  struct Sample sample = {stop - start, usage.ru_maxrss};
  return sample;
}

/* The length of each row of result.txt, as decimal text. */
static int RowLengths(char lengths[ROWS][24]) {
  FILE *file = fopen("result.txt", "rb");
  if (!file) Die("result.txt");
  int rows = 0;
  unsigned long long length = 0;
  for (int c; (c = getc(file)) != EOF;) {
    ++length;
    if (c == '\n') {
      if (rows == ROWS) {
        fprintf(stderr, "paired: result.txt has more than %d rows\n", ROWS);
        exit(1);
      }
      snprintf(lengths[rows++], 24, "%llu", length);
      length = 0;
    }
  }
  fclose(file);
  return rows;
}

static int CompareDoubles(const void *x, const void *y) {
  const double a = *(const double *)x, b = *(const double *)y;
  return (a > b) - (a < b);
}

static double Median(double *values, int n) {
  qsort(values, (size_t)n, sizeof *values, CompareDoubles);
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static int CompareLongs(const void *x, const void *y) {
  const long a = *(const long *)x, b = *(const long *)y;
  return (a > b) - (a < b);
}

static long MedianLong(long *values, int n) {
  qsort(values, (size_t)n, sizeof *values, CompareLongs);
  return values[n / 2];
}

/* A fixed seed: the same ratios give the same interval. */
static uint64_t random_state = 0x9e3779b97f4a7c15u;
static uint64_t NextRandom(void) {
  random_state ^= random_state << 13;
  random_state ^= random_state >> 7;
  random_state ^= random_state << 17;
  return random_state;
}

/* The 2.5% and 97.5% points of the median of `n` ratios drawn again with
 * replacement, RESAMPLES times. */
static void BootstrapInterval(const double *ratios, int n, double *low,
                              double *high) {
  double *medians = malloc(sizeof(double) * RESAMPLES);
  double *draw = malloc(sizeof(double) * (size_t)n);
  if (!medians || !draw) Die("malloc");
  for (int r = 0; r < RESAMPLES; ++r) {
    for (int k = 0; k < n; ++k) draw[k] = ratios[NextRandom() % (uint64_t)n];
    medians[r] = Median(draw, n);
  }
  qsort(medians, RESAMPLES, sizeof *medians, CompareDoubles);
  *low = medians[RESAMPLES * 25 / 1000];
  *high = medians[RESAMPLES * 975 / 1000 - 1];
  free(medians);
  free(draw);
}

/* The arguments of one program's run at `size`: the path, then for a floor
 * the row lengths. */
static void Arguments(const struct Program *p, char lengths[ROWS][24], int rows,
                      char **argv) {
  int k = 0;
  argv[k++] = (char *)p->path;
  if (p->floor) {
    for (int r = 0; r < rows; ++r) argv[k++] = lengths[r];
  }
  argv[k] = NULL;
}

static void Measure(const struct Comparison *c, long size) {
  char input[] = ".stdin";
  FILE *in = fopen(input, "w");
  if (!in || fprintf(in, "%ld 20.5 80\n", size) < 0 || fclose(in) != 0) {
    Die(input);
  }
  /* The row lengths, from a program of the comparison, run once untimed;
   * each side then runs once more untimed, to meet a warm cache. */
  const char *reference = !c->a.floor   ? c->a.path
                          : !c->b.floor ? c->b.path
                                        : c->rowsFrom;
  char lengths[ROWS][24];
  char *argv[2] = {(char *)reference, NULL};
  Run(argv, input);
  const int rows = RowLengths(lengths);
  char *argvA[ROWS + 2], *argvB[ROWS + 2];
  Arguments(&c->a, lengths, rows, argvA);
  Arguments(&c->b, lengths, rows, argvB);
  const char *inA = c->a.floor ? NULL : input;
  const char *inB = c->b.floor ? NULL : input;
  Run(argvA, inA);
  Run(argvB, inB);

  const int n = c->rounds;
  double *ratios = malloc(sizeof(double) * (size_t)n);
  double *timesA = malloc(sizeof(double) * 2 * (size_t)n);
  double *timesB = malloc(sizeof(double) * 2 * (size_t)n);
  long *rssA = malloc(sizeof(long) * 2 * (size_t)n);
  long *rssB = malloc(sizeof(long) * 2 * (size_t)n);
  if (!ratios || !timesA || !timesB || !rssA || !rssB) Die("malloc");
  for (int round = 0; round < n; ++round) {
    const struct Sample a1 = Run(argvA, inA);
    const struct Sample b1 = Run(argvB, inB);
    const struct Sample b2 = Run(argvB, inB);
    const struct Sample a2 = Run(argvA, inA);
    ratios[round] = (a1.seconds + a2.seconds) / (b1.seconds + b2.seconds);
    timesA[2 * round] = a1.seconds;
    timesA[2 * round + 1] = a2.seconds;
    timesB[2 * round] = b1.seconds;
    timesB[2 * round + 1] = b2.seconds;
    rssA[2 * round] = a1.maxRssKiB;
    rssA[2 * round + 1] = a2.maxRssKiB;
    rssB[2 * round] = b1.maxRssKiB;
    rssB[2 * round + 1] = b2.maxRssKiB;
  }
  unlink("result.txt");
  unlink(input);

  double low, high;
  BootstrapInterval(ratios, n, &low, &high);
  const double paired = Median(ratios, n);
  const long limitKiB = (16 * size + (8L << 20)) / 1024;
  const long peakA = MedianLong(rssA, 2 * n), peakB = MedianLong(rssB, 2 * n);
  char pair[64];
  snprintf(pair, sizeof pair, "%s / %s", c->a.name, c->b.name);
  printf("%-28s %10ld %6d %10.3f %10.3f %8.3f  %.3f-%.3f %9ld %9ld %9ld%s\n",
         pair, size, n, Median(timesA, 2 * n) * 1e3,
         Median(timesB, 2 * n) * 1e3, paired, low, high, peakA, peakB, limitKiB,
         (!c->a.floor && peakA > limitKiB) || (!c->b.floor && peakB > limitKiB)
             ? " OVER"
             : "");
  fflush(stdout);
  free(ratios);
  free(timesA);
  free(timesB);
  free(rssA);
  free(rssB);
}

int main(int argc, char **argv) {
  struct Comparison comparisons[MAX_COMPARISONS];
  int count = 0;
  int rounds = 11;
  long sizes[MAX_SIZES] = {10, 1000, 100000, 1000000, 10000000};
  int sizeCount = 5;
  const char *dir = NULL;
  char *rowsFrom = NULL; /* the last --rows-from */
  for (int k = 1; k < argc; ++k) {
    const char *flag = argv[k];
    if (strcmp(flag, "--compare") == 0) {
      if (k + 2 >= argc) Usage("--compare needs two programs");
      if (count == MAX_COMPARISONS) Usage("too many comparisons");
      struct Comparison *c = &comparisons[count++];
      c->a = ParseProgram(argv[++k]);
      c->b = ParseProgram(argv[++k]);
      if (c->a.floor && c->b.floor && !rowsFrom) {
        Usage("two floors need --rows-from before them");
      }
      c->rowsFrom = rowsFrom ? strdup(rowsFrom) : NULL;
      c->rounds = rounds;
      c->sizeCount = sizeCount;
      memcpy(c->sizes, sizes, sizeof sizes);
      continue;
    }
    if (k + 1 == argc) {
      fprintf(stderr, "paired: %s needs a value\n", flag);
      Usage(NULL);
    }
    const char *value = argv[++k];
    if (strcmp(flag, "--rounds") == 0) {
      rounds = atoi(value);
      if (rounds < 1) Usage("--rounds takes a positive number");
    } else if (strcmp(flag, "--sizes") == 0) {
      sizeCount = ParseSizes(value, sizes);
    } else if (strcmp(flag, "--rows-from") == 0) {
      free(rowsFrom);
      rowsFrom = realpath(value, NULL);
      if (!rowsFrom) Die(value);
    } else if (strcmp(flag, "--dir") == 0) {
      dir = value;
    } else {
      fprintf(stderr, "paired: unknown option %s\n", flag);
      Usage(NULL);
    }
  }
  if (count == 0) Usage("no --compare");
  /* Programs are run by absolute path from the run directory. */
  for (int k = 0; k < count; ++k) {
    struct Program *sides[2] = {&comparisons[k].a, &comparisons[k].b};
    for (int s = 0; s < 2; ++s) {
      char *path = realpath(sides[s]->path, NULL);
      if (!path || access(path, X_OK) != 0) Die(sides[s]->path);
      sides[s]->path = path;
    }
  }
  char *base = realpath(dir ? dir : "/tmp", NULL);
  if (!base) Die(dir ? dir : "/tmp");
  char made[4096];
  snprintf(made, sizeof made, "%s/rodheat-paired-XXXXXX", base);
  free(base);
  if (!mkdtemp(made)) Die(made);
  if (chdir(made) != 0) Die(made);

  printf(
      "each round A B B A; ratio (A1 + A2) / (B1 + B2); median of the "
      "rounds' ratios, bootstrap 95%% interval; times are medians in ms, "
      "peak RSS medians in KiB; input \"S 20.5 80\", output to /dev/null, "
      "result.txt in %s\n",
      made);
  printf("%-28s %10s %6s %10s %10s %8s  %-11s %9s %9s %9s\n", "A / B", "S",
         "rounds", "A ms", "B ms", "A/B", "95% interval", "A KiB", "B KiB",
         "16S+8MiB");
  for (int k = 0; k < count; ++k) {
    for (int s = 0; s < comparisons[k].sizeCount; ++s) {
      Measure(&comparisons[k], comparisons[k].sizes[s]);
    }
  }
  if (chdir("/") != 0 || rmdir(made) != 0) Die(made);
  for (int k = 0; k < count; ++k) {
    free((char *)comparisons[k].a.path);
    free((char *)comparisons[k].b.path);
    free(comparisons[k].rowsFrom);
  }
  free(rowsFrom);
  return 0;
}
