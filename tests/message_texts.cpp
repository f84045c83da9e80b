/*
 * Builds the table of runs that make the program write to standard error, each with its input, the
 * text expected there, the exit status and the values the run should go on with. Many entries
 * carry a function that changes the RunOptions of the run; some of these install prepare and
 * cleanUp callbacks, which are given a directory and set up or undo the state of "result.txt" in
 * it. The table is built once, on first use, and is then listed whole or searched by name.
 * Expected texts are patterns in which '#' stands for a figure that differs between hosts, so they
 * are compared with the matcher at the end and not with ==.
 */
#include "tests/message_texts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "tests/reference.h"
#include "tests/test_files.h"

namespace rodheat_test {
namespace {

// The '#' is the wildcard of MatchesMessage: it takes one or more characters up to the end of the
// line, so the upper bound, whatever its length, is not pinned here.
const std::string kMustBe = "; it must be a whole number from 1 to #\n";
// Follows a first temperature that gave no usable number: reading stops there, so even a good
// number after it, as the 7 in "5 1ex 7", is not taken and the last temperature is expected to be
// 0.
const std::string kNoLast = ", and the last temperature is not read and is 0";
// Expected where a comma directly follows a number that was read, as in "20,5". A comma that
// stands alone, as in "5 20 ,5", does not bring it, nor does a number cut short by "." or "x".
const std::string kPoint = "; the decimal point is \".\"";

// A directory cannot be opened for writing, whoever the user is, which gives "Is a directory"
// without relying on file permissions. The callback returns void, as ASSERT_EQ needs, and a failed
// assertion leaves just the callback.
void ResultIsADirectory(RunOptions& options) {
  options.prepare = [](const std::string& dir) {
    ASSERT_EQ(mkdir((dir + "/result.txt").c_str(), 0755), 0);
  };
}

// A file-size limit seven bytes into the row after the first `count` of
// `rows`. Devices and pipes know no size limit: standard output goes to the
// null device, unless it is the result file, and standard error to a pipe.
void LimitAfterRows(RunOptions& options, const std::string& rows, int count) {
  // Each turn moves to the start of the next row. With rows of 30 bytes, newline included, a count
  // of 3 gives 90 and a limit of 97; a count of 0 gives 7, inside the first row. The text must
  // hold at least `count` newlines: a failed find gives npos, and adding 1 wraps it to 0.
  std::size_t bytes = 0;
  for (int k = 0; k < count; ++k) bytes = rows.find('\n', bytes) + 1;
  // The seven extra bytes let the next row begin but not end, so the file is left with a partial
  // row that the expected message must not count. This holds as long as that row is longer than
  // seven bytes.
  options.limits = {{RLIMIT_FSIZE, bytes + 7}};
  options.stderrPipe = true;
  if (options.stdoutToResult == RunOptions::ToResult::kNo) {
    options.stdoutPath = "/dev/null";
  }
}

// The complaints of chattr are thrown away, so callers go by the exit status that std::system
// returns.
std::string Chattr(const char* flag, const std::string& path) {
  return std::string("chattr ") + flag + " " + path + " 2>/dev/null";
}

// Null where the flag can be both set and taken off, otherwise the reason in words. It tries this
// on a file of its own, because the answer depends on the file system and on the user's rights.
const char* AppendOnlyUnavailable() {
  TempDir probe;
  const std::string file = probe.path() + "/probe";
  WriteFile(file, "x");
  if (std::system(Chattr("+a", file).c_str()) != 0) {
    return "this file system (or user) cannot make a file append-only";
  }
  // Taking the flag off is part of the probe: an append-only file cannot be deleted, so one that
  // stayed so would be left behind with its directory.
  return std::system(Chattr("-a", file).c_str()) == 0
             ? nullptr
             : "the append-only flag cannot be taken off again";
}

// An old result file that is append-only: the first row cannot empty it.
void ResultIsAppendOnly(RunOptions& options) {
  // The old rows go in before the flag is set, since afterwards the file can no longer be opened
  // for plain writing or emptied.
  options.prepare = [](const std::string& dir) {
    WriteFile(dir + "/result.txt", "rows of an earlier run\n");
    ASSERT_EQ(std::system(Chattr("+a", dir + "/result.txt").c_str()), 0);
  };
  // Needed before the directory can be removed, as the flag also forbids deleting the file. A
  // failure is recorded without stopping the clean-up.
  options.cleanUp = [](const std::string& dir) {
    if (std::system(Chattr("-a", dir + "/result.txt").c_str()) != 0) {
      ADD_FAILURE() << "could not take the append-only flag off";
    }
  };
}

// Whether /proc/locks shows a run waiting for the lock on the file whose
// inode is `inode` (Linux lists a waiter with "->" before the kind).
bool SomeoneWaitsFor(ino_t inode) {
  // If the list cannot be opened, the loop below reads nothing and the answer is false, the same
  // as when no one waits.
  std::ifstream locks("/proc/locks");
  // A line names the file as major:minor:inode followed by a space. The colon and the space pin
  // both ends of the number, so that inode 12 matches neither 512 nor 123.
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos &&
        line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// "result.txt" held, as a run writing it holds it, by a process of the
// test's own until the run waits for it (or a minute has gone by): it then
// lets go, and the run goes on. The holder is a grandchild, which no one
// needs to wait for.
void ResultIsHeld(RunOptions& options) {
  options.prepare = [](const std::string& dir) {
    const std::string path = dir + "/result.txt";
    WriteFile(path, "rows of an earlier run\n");
    // The pipe tells the test when the lock is held. Without it the run could start first, find
    // the file free and have no reason to print the waiting message.
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // If this second fork fails, the child just exits; no process then holds the write end once
      // the test has closed its own, and the read below reports the failure.
      if (fork() == 0) {
        // Opened without O_TRUNC, so that the rows of the earlier run stay in the file while it is
        // held.
        const int file = open(path.c_str(), O_WRONLY);
        struct stat info {};
        // The order matters: the byte is written after flock has succeeded, so whoever reads it
        // knows that the lock is taken. The inode is fetched here too, for the search in
        // /proc/locks.
        if (file < 0 || flock(file, LOCK_EX) != 0 || fstat(file, &info) != 0 ||
            write(held[1], "h", 1) != 1) {
          // _exit and not exit, here and below: the forked copies must not run the test program's
          // exit handlers or flush its copied stdio buffers a second time.
          _exit(1);
        }
        // 6000 turns of 10 ms make the minute. The bound keeps a run that never asks for the lock
        // from leaving this process behind for good.
        for (int k = 0; k < 6000 && !SomeoneWaitsFor(info.st_ino); ++k) {
          usleep(10000);
        }
      }
      // The middle process leaves at once, and the holder leaves when its loop is over. The end of
      // the holder closes its descriptor, and that releases the flock; there is no explicit
      // unlock.
      _exit(0);
    }
    // The test must give up its own write end, or the read below would block for ever when the
    // holder fails, instead of seeing the end of the pipe.
    close(held[1]);
    // Reaps the middle process, which exits without waiting for the holder, so this does not last
    // as long as the lock.
    waitpid(child, nullptr, 0);
    char mark = 0;
    ASSERT_EQ(read(held[0], &mark, 1), 1) << "the holder did not start";
    close(held[0]);
  };
}

// Each entry gives a name, the input, the expected standard error and the exit status, then the
// sections, first and last temperature the run should have read; refusals leave these three out or
// at 0. The coefficients in the stability warnings fit a = 0.00064 * n * n: 0.50176 for 28
// sections, 0.576 for 30 and 0.46656 for 27. An entry with 28 sections or more that gets as far as
// computing must therefore expect that warning as well, while the output failures stay at 27 or
// fewer.
std::vector<MessageCase> Cases() {
  const std::string warning = "rodheat: warning: ";
  return {
      // Refusals of the number of sections: status 1, nothing more read.
      {"sections: the input ended", "",
       "rodheat: the number of sections could not be read: the input ended" +
           kMustBe,
       1},
      {"sections: standard input is a directory", "",
       "rodheat: the number of sections could not be read: standard input "
       "cannot be read (Is a directory)" +
           kMustBe,
       1, 0, 0, 0, [](RunOptions& options) { options.stdinPath = "/"; }},
      {"sections: standard input is closed", "",
       "rodheat: the number of sections could not be read: standard input "
       "cannot be read (Bad file descriptor)" +
           kMustBe,
       1, 0, 0, 0, [](RunOptions& options) { options.closed = {0}; }},
      {"sections: the start of a byte-order mark",
       "\xEF\xBB"
       "5 0 100",
       "rodheat: the number of sections could not be read from "
       "\"\\xEF\\xBB5\"" +
           kMustBe,
       1},
      {"sections: no number at a character", "abc 1 2",
       "rodheat: the number of sections could not be read at \"a\"" + kMustBe,
       1},
      {"sections: a control character shown escaped", "\x1b[2J",
       "rodheat: the number of sections could not be read at \"\\x1B\"" +
           kMustBe,
       1},
      {"sections: no number from a text", "-x 1 2",
       "rodheat: the number of sections could not be read from \"-x\"" +
           kMustBe,
       1},
      {"sections: out of range", "99999999999 1 2",
       "rodheat: the number of sections \"99999999999\" is out of range" +
           kMustBe,
       1},
      {"sections: out of range, cut", std::string(40, '9'),
       "rodheat: the number of sections \"" + std::string(24, '9') +
           "...\" is out of range" + kMustBe,
       1},
      {"sections: below one", "-3 1 2",
       "rodheat: the number of sections is -3" + kMustBe, 1},
      {"sections: below one, read from more text", "0x10 1 2",
       "rodheat: the number of sections is 0 (read from \"0x\")" + kMustBe, 1},
      // UTF-16 as PowerShell 5 writes "5 0 100" with ">"; the input's
      // std::string keeps the NULs.
      {"sections: UTF-16 input",
       std::string("\xFF\xFE"
                   "5\0 \0"
                   "0\0",
                   8),
       "rodheat: the number of sections could not be read: the input is "
       "UTF-16 text (it starts with a byte-order mark, as PowerShell 5's > "
       "writes); save it as plain text, as Out-File -Encoding ascii does" +
           kMustBe,
       1},
      // The most there can be: under a data-size limit of 1 GiB, which
      // refuses them on any host. The figure is the limit's, or the free
      // memory's where an emulator (qemu-user) applies no limit: its words
      // are pinned by the diagnostics' unit tests.
      {"sections: more than memory holds", "2147483647 1 2",
       "rodheat: 2147483647 sections need 32.0 GiB for the two temperature "
       "profiles, more than the #; the number of sections must be at most "
       "#\n",
       1, 0, 0, 0,
       [](RunOptions& options) {
         // 1 GiB, far below what the input asks for: two profiles of 2147483647 values of 8 bytes
         // come to the 32.0 GiB in the message.
         options.limits = {{RLIMIT_DATA, rlim_t{1} << 30}};
       },
       true},

      // Warnings: the run goes on, status 0.
      {"sections: ran into text", "10.5 0 100",
       warning + "the number of sections is 10, read up to \".\", and the "
                 "temperatures are read from there\n",
       0, 10, 0.5, 0},
      {"first temperature: the input ended", "5",
       warning +
           "the first temperature could not be read: the input ended, so it "
           "is 0" +
           kNoLast + "\n",
       0, 5, 0, 0},
      {"first temperature: no number at a character", "5 abc",
       warning +
           "the first temperature could not be read at \"a\", so it is 0" +
           kNoLast + "\n",
       0, 5, 0, 0},
      {"first temperature: no number from a text", "5 1ex 7",
       warning +
           "the first temperature could not be read from \"1ex\", so it is 0" +
           kNoLast + "\n",
       0, 5, 0, 0},
      {"first temperature: out of range", "4 1e400 7",
       warning +
           "the first temperature \"1e400\" is out of range, so it is "
           "1.79769e+308" +
           kNoLast + "\n",
       0, 4, DBL_MAX, 0},
      {"last temperature: the input ended", "5 12.5",
       warning +
           "the last temperature could not be read: the input ended, so it is "
           "0\n",
       0, 5, 12.5, 0},
      {"last temperature: no number at a character", "5 20 ,5",
       warning +
           "the last temperature could not be read at \",\", so it is 0\n",
       0, 5, 20, 0},
      {"last temperature: no number from a text", "5 1 1ex 7",
       warning +
           "the last temperature could not be read from \"1ex\", so it is 0\n",
       0, 5, 1, 0},
      {"last temperature: out of range", "1 0 -1e400",
       warning + "the last temperature \"-1e400\" is out of range, so it is "
                 "-1.79769e+308\n",
       0, 1, 0, -DBL_MAX},
      {"first temperature: a decimal comma", "5 20,5 100",
       warning +
           "the first temperature is 20, read up to \",\", and the last "
           "temperature could not be read at \",\", so it is 0" +
           kPoint + "\n",
       0, 5, 20, 0},
      {"last temperature: a decimal comma", "5 0 20,5",
       warning + "the last temperature is 20, read up to \",\"" + kPoint + "\n",
       0, 5, 0, 20},
      {"last temperature: a decimal comma, two-digit exponents", "5 0 1e7,",
       warning + "the last temperature is 1e+07, read up to \",\"" + kPoint +
           "\n",
       0, 5, 0, 1e7,
       [](RunOptions& options) {
         // The expected text has "1e+07". A C runtime that honours this variable, such as
         // MinGW-w64's, is asked by it for two exponent digits where it might print three.
         options.env = {{"PRINTF_EXPONENT_DIGITS", "2"}};
       }},
      {"first temperature: ran into text", "5 0x10 5",
       warning + "the first temperature is 0, read up to \"x\", and the last "
                 "temperature could not be read at \"x\", so it is 0\n",
       0, 5, 0, 0},
      {"first temperature: ran into the last", "5 20.5.3 7",
       warning +
           "the first temperature is 20.5, read up to \".\", and the last "
           "temperature is 0.3, read from there\n",
       0, 5, 20.5, 0.3},
      {"both temperatures: ran into text", "5 20.5.3x",
       warning +
           "the first temperature is 20.5, read up to \".\", and the last "
           "temperature is 0.3, read from there up to \"x\"\n",
       0, 5, 20.5, 0.3},
      {"last temperature: ran into text", "5 0 0x10",
       warning + "the last temperature is 0, read up to \"x\"\n", 0, 5, 0, 0},
      {"unstable", "28 0 1",
       warning +
           "the coefficient a = 0.50176 exceeds 0.5, so the explicit scheme is "
           "unstable for 28 sections and the rows grow without bound; it is at "
           "most 0.5 for up to 27 sections\n",
       0, 28, 0, 1},
      // Several warnings stand in the order of the dialogue.
      {"warnings in order", "30x 0 1",
       warning +
           "the number of sections is 30, read up to \"x\", and the "
           "temperatures are read from there\n" +
           warning +
           "the first temperature could not be read at \"x\", so it is 0" +
           kNoLast + "\n" + warning +
           "the coefficient a = 0.576 exceeds 0.5, so the explicit scheme is "
           "unstable for 30 sections and the rows grow without bound; it is at "
           "most 0.5 for up to 27 sections\n",
       0, 30, 0, 0},

      // Outputs that fail: status 2, and the other output still gets every
      // row.
      {"standard output: cannot be written", "6 20.5 80",
       "rodheat: cannot write to standard output: No space left on device; "
       "it got no row whole (every row is in \"result.txt\")\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) { options.stdoutPath = "/dev/full"; }},
      {"result file: cannot be written", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": Is a directory; it holds none of "
       "this run's rows (every row went to standard output)\n",
       2, 6, 20.5, 80, ResultIsADirectory},
      {"result file: the disk is full", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": No space left on device; it "
       "holds none of this run's rows (every row went to standard output)\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         // Writes to /dev/full fail with "No space left on device", while opening it succeeds. The
         // link thus tests a failing write, unlike the directory, which already fails at the
         // opening.
         options.prepare = [](const std::string& dir) {
           ASSERT_EQ(symlink("/dev/full", (dir + "/result.txt").c_str()), 0);
         };
       }},
      {"result file: its folder removed", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": No such file or directory; it "
       "holds none of this run's rows (every row went to standard output)\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         options.prepare = nullptr;  // an empty folder, to be removed
         options.removedDirectory = true;
       }},
      {"result file: append-only", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": Operation not permitted; it "
       "holds none of this run's rows (every row went to standard output)\n",
       2, 6, 20.5, 80, ResultIsAppendOnly, false, 0, true,
       AppendOnlyUnavailable},
      {"result file: too large for the first row", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": File too large; it holds none "
       "of this run's rows (every row went to standard output)\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         // The reference rows are made from the same three numbers as the input. Change one
         // without the other and the limit falls at another place than the one the message counts.
         LimitAfterRows(options, ReferenceRows(6, 20.5, 80), 0);
       },
       false, 0},
      {"result file: too large after three rows", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": File too large; it holds only "
       "the first 3 of the 11 rows (every row went to standard output)\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         // The limit lies inside the fourth row, so three rows are whole. The 3 that ends this
         // entry goes with the count in the message and changes with it.
         LimitAfterRows(options, ReferenceRows(6, 20.5, 80), 3);
       },
       false, 3},
      {"result file: too large after one row", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": File too large; it holds only "
       "the first of the 11 rows (every row went to standard output)\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         LimitAfterRows(options, ReferenceRows(6, 20.5, 80), 1);
       },
       false, 1},
      {"standard output: closed", "6 20.5 80",
       "rodheat: cannot write to standard output: Bad file descriptor; it got "
       "no row whole (every row is in \"result.txt\")\n",
       2, 6, 20.5, 80, [](RunOptions& options) { options.closed = {1}; }},
      // A reader that goes away ends the run without a message of its own,
      // unless the pipe's signal was ignored from the start.
      {"standard output: the reader gone, the pipe signal ignored", "6 20.5 80",
       "rodheat: cannot write to standard output: Broken pipe; it got no row "
       "whole (every row is in \"result.txt\")\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         options.closedPipe = true;
         // An ignored signal stays ignored across exec, so the write returns EPIPE and the run can
         // report it. With the default action, SIGPIPE would end the process before it could say
         // anything.
         options.ignoredSignals = {SIGPIPE};
       }},
      {"result file: cannot be written, the reader gone", "6 20.5 80",
       "rodheat: cannot write \"result.txt\": Is a directory; it holds none of "
       "this run's rows\n",
       128 + SIGPIPE, 6, 20.5, 80,
       [](RunOptions& options) {
         ResultIsADirectory(options);
         // SIGPIPE is left at its default here, hence the expected status of 128 plus the signal
         // number. The message on the result file is still due, but without the remark that every
         // row went to standard output.
         options.closedPipe = true;
       }},
      {"both outputs: cannot be written", "6 20.5 80",
       "rodheat: cannot write to standard output: No space left on device; "
       "it got no row whole\n"
       "rodheat: cannot write \"result.txt\": Is a directory; it holds none of "
       "this run's rows\n",
       2, 6, 20.5, 80,
       [](RunOptions& options) {
         // With both outputs failing, neither message may send the user to the other for the full
         // rows, so both remarks in parentheses are absent from the expected text.
         ResultIsADirectory(options);
         options.stdoutPath = "/dev/full";
       }},
      // Said once, and the run goes on when the other is done.
      {"result file: another run holds it", "6 20.5 80",
       "rodheat: waiting for another run to finish writing \"result.txt\"\n", 0,
       6, 20.5, 80, ResultIsHeld},
      {"standard output: the result file itself", "6 20.5 80",
       warning +
           "standard output is \"result.txt\" itself, so each row is written "
           "to it once\n",
       0, 6, 20.5, 80,
       [](RunOptions& options) {
         options.stdoutToResult = RunOptions::ToResult::kTruncate;
       }},
      // Rows long enough that the limit lies beyond the prompts, which reach
      // the file first.
      {"standard output: the result file itself, too large after two rows",
       "27 1.5 2.5",
       warning +
           "standard output is \"result.txt\" itself, so each row is written "
           "to it once\n"
           "rodheat: cannot write \"result.txt\": File too large; it holds "
           "only the first 2 of the 11 rows\n",
       2, 27, 1.5, 2.5,
       [](RunOptions& options) {
         // Must come before LimitAfterRows, which reads this field: still at kNo, it would have
         // standard output sent to the null device.
         options.stdoutToResult = RunOptions::ToResult::kTruncate;
         LimitAfterRows(options, ReferenceRows(27, 1.5, 2.5), 2);
       },
       false, 2},
  };
}

}  // namespace

// The table is made in the first call and lives until the program ends, so references into it stay
// valid. Cases() uses the string constants at the top, which must have been constructed by then; a
// call from another file's static initializer could come too early.
const std::vector<MessageCase>& MessageCases() {
  static const std::vector<MessageCase> cases = Cases();
  return cases;
}

// Gives the pattern of the first entry with that name, '#'s included, so names should be unique.
// An unknown name records a test failure and gives an empty string.
const std::string& MessageText(const std::string& name) {
  for (const MessageCase& c : MessageCases()) {
    if (name == c.name) return c.err;
  }
  ADD_FAILURE() << "no message case named " << name;
  // Static because a reference is returned: the empty string has to outlive the call, as
  // ADD_FAILURE does not stop the caller.
  static const std::string none;
  return none;
}

// True if the pattern covers the whole of `err`. A '#' takes one or more characters but no
// newline, so it cannot swallow a second message; every other character must be equal. For "a#c\n"
// and "abcc\n", the '#' first takes "b", the newline then fails against the second "c", the '#'
// grows to "bc" and the rest fits. "ac\n" does not match, as the '#' uses up the "c".
bool MatchesMessage(const std::string& err, const std::string& pattern) {
  // Backtracking over the '#'s, which are few.
  std::size_t e = 0, p = 0;
  // Where the latest '#' stands in the pattern, and the first character of `err` it has not taken
  // yet; npos means that no '#' has been met.
  std::size_t starE = std::string::npos, starP = std::string::npos;
  while (e < err.size()) {
    if (p < pattern.size() && pattern[p] == '#' && err[e] != '\n') {
      starP = p++;
      starE = ++e;  // at least one character
    } else if (p < pattern.size() && pattern[p] == err[e]) {
      ++p;
      ++e;
    } else if (starP != std::string::npos && err[starE] != '\n') {
      // The latest '#' takes one more character and the pattern after it is tried afresh. Earlier
      // ones need no second try: lengthening them would only move the later text further right.
      p = starP + 1;
      e = ++starE;
    } else {
      return false;
    }
  }
  // The text is used up, so anything left of the pattern is a mismatch, even a lone '#', which
  // needs a character of its own.
  return p == pattern.size();
}

}  // namespace rodheat_test
