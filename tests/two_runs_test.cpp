// Two runs of the real program in one directory at once, each a process of
// its own, as two shells would start them: the result file holds one run's
// rows at every moment, the later run waits for the earlier one and says
// so once, and an interruption never leaves more in the file than it found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "tests/message_texts.h"
#include "tests/reference.h"
#include "tests/test_files.h"

namespace {

using rodheat_test::MessageText;
using rodheat_test::ReadFile;
using rodheat_test::ReferenceRows;

const std::string kPrompts =
    "Hello! Enter the number of sections\n"
    "Enter the first and the last temperatures\n";

// The long run: rows of two megabytes, which its reader holds back.
constexpr char kLongInput[] = "1000000 0 0";
const std::string& LongRow() {
  static const std::string row = [] {
    std::string text;
    for (int k = 0; k < 1000000; ++k) text += "0 ";
    return text + "\n";
  }();
  return row;
}
std::string LongRows(int count) {
  std::string rows;
  for (int k = 0; k < count; ++k) rows += LongRow();
  return rows;
}

// The run the real program makes in `dir`: its standard input a file that
// holds `input`, its standard output and error pipes that the test reads
// when it chooses, so that a run can be held inside a row.
class Running {
 public:
  Running(const std::string& dir, const std::string& input) : in_(dir + ".in") {
    rodheat_test::WriteFile(in_, input);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int typed = open(in_.c_str(), O_RDONLY);
      if (typed < 0 || dup2(typed, 0) < 0 || dup2(out[1], 1) < 0 ||
          dup2(err[1], 2) < 0 || chdir(dir.c_str()) != 0) {
        _exit(126);
      }
      for (const int end : {out[0], out[1], err[0], err[1], typed}) {
        close(end);
      }
      execl(RODHEAT_BINARY, RODHEAT_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Running() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    unlink(in_.c_str());
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool started() const { return pid_ > 0; }

  // `bytes` more of standard output, or less if it ends or nothing comes
  // for a minute.
  std::string Take(std::size_t bytes) { return Read(out_, bytes, 60000); }
  // The rest of standard output, to its end.
  std::string TakeAll() { return Read(out_, SIZE_MAX, 60000); }

  // Standard error up to its end, or as much as has come when nothing more
  // comes for `quietMs` milliseconds.
  std::string Said(int quietMs) {
    said_ += Read(err_, SIZE_MAX, quietMs);
    return said_;
  }
  // Standard error, once it holds `text`, or after half a minute.
  std::string SaidOnce(const std::string& text) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (said_.find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      said_ += Read(err_, text.size(), 100);
    }
    return said_;
  }

  bool Ended() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = Decode(status);
    return true;
  }
  void Signal(int number) { kill(pid_, number); }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = Decode(status);
    }
    return status_;
  }

 private:
  static int Decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }
  static std::string Read(int fd, std::size_t bytes, int quietMs) {
    std::string text;
    while (text.size() < bytes) {
      struct pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, quietMs) <= 0) break;
      char chunk[1 << 16];
      const std::size_t want = bytes - text.size() < sizeof chunk
                                   ? bytes - text.size()
                                   : sizeof chunk;
      const ssize_t got = read(fd, chunk, want);
      if (got <= 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
  }

  std::string in_;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string said_;
};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

std::size_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size)
                                        : 0;
}

// The long run, held two rows and a half in: its first two rows are whole
// in the file.
void HoldInTheThirdRow(Running& first) {
  ASSERT_TRUE(first.started());
  const std::string shown =
      first.Take(kPrompts.size() + 2 * LongRow().size() + 1000000);
  ASSERT_EQ(shown.size(), kPrompts.size() + 2 * LongRow().size() + 1000000);
}

// A run started while another writes the file waits for it, says so once
// and leaves the file to it: the file holds the first run's rows meanwhile
// (not emptied, no rows of the second among them), both runs end as
// complete runs, and the file ends holding the second run's rows alone.
// The second run may also start while the first is interrupted: it then
// goes on as soon as the first has cut its row off.
TEST(TwoRuns, TheSecondWaitsForTheFirst) {
  const std::string waiting = MessageText("result file: another run holds it");
  const std::string unstable =
      "rodheat: warning: the coefficient a = 6.4e+008 exceeds 0.5, so the "
      "explicit scheme is unstable for 1000000 sections and the rows grow "
      "without bound; it is at most 0.5 for up to 27 sections\n";
  for (const int interruption : {0, SIGINT}) {
    SCOPED_TRACE(interruption == 0 ? "the first completes"
                                   : "the first interrupted");
    rodheat_test::TempDir dir;
    const std::string path = dir.path() + "/result.txt";
    rodheat_test::WriteFile(path, "rows of an earlier run\n");
    Running first(dir.path(), kLongInput);
    HoldInTheThirdRow(first);

    Running second(dir.path(), "3 1 2");
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.SaidOnce(waiting), waiting);
    // Waiting, it has neither ended nor touched the file, which holds the
    // first run's two rows and part of its third.
    EXPECT_FALSE(second.Ended());
    const std::string meanwhile = ReadFile(path).value_or("");
    EXPECT_TRUE(meanwhile.size() >= 2 * LongRow().size() &&
                StartsWith(LongRows(3), meanwhile))
        << meanwhile.size() << " bytes, not the first run's rows";

    if (interruption == 0) {
      EXPECT_TRUE(first.TakeAll() == LongRows(9).substr(1000000))
          << "the first run's rows on its standard output";
      EXPECT_EQ(first.Wait(), 0);
    } else {
      first.Signal(interruption);
      EXPECT_EQ(first.Wait(), 128 + interruption);
    }
    EXPECT_EQ(first.Said(0), unstable);

    EXPECT_EQ(second.TakeAll(), kPrompts + ReferenceRows(3, 1, 2));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(second.Said(0), waiting);
    EXPECT_EQ(ReadFile(path), ReferenceRows(3, 1, 2));
  }
}

// A run interrupted while it waits leaves the file to the run that holds
// it, which goes on to complete it.
TEST(TwoRuns, InterruptedWhileWaitingLeavesTheFileAlone) {
  const std::string waiting = MessageText("result file: another run holds it");
  rodheat_test::TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  Running first(dir.path(), kLongInput);
  HoldInTheThirdRow(first);
  const std::size_t before = SizeOf(path);
  Running second(dir.path(), "3 1 2");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.SaidOnce(waiting), waiting);
  second.Signal(SIGINT);
  EXPECT_EQ(second.Wait(), 128 + SIGINT);
  EXPECT_EQ(second.Said(0), waiting);
  EXPECT_EQ(SizeOf(path), before);
  EXPECT_TRUE(first.TakeAll() == LongRows(9).substr(1000000));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_TRUE(ReadFile(path) == LongRows(11));
}

// The file cut short by another program meanwhile (one that takes no
// lock, as a shell's "> result.txt" does), then the run interrupted: the
// cut leaves the file as short as it found it, with no byte the run did
// not write.
TEST(TwoRuns, AnInterruptionNeverLengthensTheFile) {
  rodheat_test::TempDir dir;
  const std::string path = dir.path() + "/result.txt";
  Running first(dir.path(), kLongInput);
  HoldInTheThirdRow(first);
  ASSERT_GE(SizeOf(path), 2 * LongRow().size());
  ASSERT_EQ(truncate(path.c_str(), 1000), 0) << std::strerror(errno);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 128 + SIGTERM);
  const std::string left = ReadFile(path).value_or("(none)");
  EXPECT_TRUE(left == LongRow().substr(0, 1000))
      << left.size() << " bytes, " << std::count(left.begin(), left.end(), '\0')
      << " of them NUL";
}

}  // namespace
