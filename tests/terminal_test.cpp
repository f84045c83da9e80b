// The program on a pseudo-terminal, as a person at a console meets it:
// each prompt is on the screen before the program waits for the answer,
// and the status line of a long run leaves nothing on the screen, however
// narrow the terminal and however the run ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/message_texts.h"
#include "tests/reference.h"
#include "tests/run_program.h"

namespace {

// How the terminal is set up for a run.
struct TerminalSetup {
  int columns = 0;  // the terminal's width; 0: not set, as no width known
  // Standard output goes to a pipe that the test reads when it chooses,
  // so that the rows leave the terminal to standard error alone.
  bool rowsToPipe = false;
};

class Terminal {
 public:
  explicit Terminal(const TerminalSetup& setup = {}) {
    struct termios settings {};
    cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR;  // a console's "\n" -> "\r\n"
    settings.c_lflag |= ICANON;         // input arrives line by line
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(setup.columns);
    size.ws_row = setup.columns > 0 ? 24 : 0;
    int rows[2] = {-1, -1};
    if (setup.rowsToPipe && pipe(rows) != 0) return;
    pid_ = forkpty(&master_, nullptr, &settings, &size);
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (setup.rowsToPipe) {
        if (dup2(rows[1], 1) < 0) _exit(126);
        close(rows[0]);
        close(rows[1]);
      }
      execl(RODHEAT_BINARY, RODHEAT_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (setup.rowsToPipe) {
      close(rows[1]);
      rows_ = rows[0];
    }
  }
  ~Terminal() {
    if (master_ >= 0) close(master_);
    if (rows_ >= 0) close(rows_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  const std::string& dir() const { return dir_.path(); }

  // What the program shows: at least `bytes` of it if they come within ten
  // seconds (a loaded machine may be slow to start the program), and then
  // whatever more comes before `quietMs` milliseconds of quiet, or until it
  // closes the terminal.
  std::string Screen(std::size_t bytes, int quietMs) {
    std::string text;
    struct pollfd ready = {master_, POLLIN, 0};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const bool waiting =
          text.size() < bytes && std::chrono::steady_clock::now() < deadline;
      if (poll(&ready, 1, waiting ? 100 : quietMs) <= 0) {
        if (waiting) continue;
        break;
      }
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;  // EIO once the program has exited
      text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The exit status, or 128 + the signal that ended the program.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Ended() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == pid_ && (pid_ = -1, true);
  }
  void Signal(int number) { kill(pid_, number); }

  // Stops the program's output to the terminal, as ^S does, so that a
  // write to it waits, and lets it go on, as ^Q does. Asked of the
  // program's side of the terminal, which stops at once; ^S typed would
  // be taken in later, by the kernel's worker.
  bool StopOutput() { return Flow(TCOOFF); }
  bool StartOutput() { return Flow(TCOON); }

  // With TerminalSetup::rowsToPipe: `bytes` of standard output, or less if
  // it ends first or nothing comes for a minute.
  std::size_t TakeRows(std::size_t bytes) {
    std::size_t taken = 0;
    while (taken < bytes) {
      struct pollfd ready = {rows_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) break;
      char chunk[1 << 16];
      const std::size_t want =
          bytes - taken < sizeof chunk ? bytes - taken : sizeof chunk;
      const ssize_t n = read(rows_, chunk, want);
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
    }
    return taken;
  }

 private:
  bool Flow(int action) {
    const char* const name = ptsname(master_);
    if (name == nullptr) return false;
    const int side = open(name, O_RDWR | O_NOCTTY);
    if (side < 0) return false;
    const bool done = tcflow(side, action) == 0;
    close(side);
    return done;
  }

  rodheat_test::TempDir dir_;
  int master_ = -1;
  int rows_ = -1;
  pid_t pid_ = -1;
};

// What a terminal `columns` wide shows after `bytes`, as its lines with
// their trailing blanks dropped, and no empty line at the end. It prints,
// returns with "\r" and goes down with "\n"; a character written past the
// last column goes to the start of the next line first, as xterm and the
// Linux console do it (so a line of exactly `columns` still returns to its
// own start with "\r").
std::string Shown(const std::string& bytes, int columns) {
  std::vector<std::string> lines(1);
  std::size_t line = 0;
  int column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      if (++line == lines.size()) lines.emplace_back();
    } else {
      if (column == columns) {
        column = 0;
        if (++line == lines.size()) lines.emplace_back();
      }
      std::string& text = lines[line];
      if (text.size() <= static_cast<std::size_t>(column)) {
        text.resize(static_cast<std::size_t>(column) + 1, ' ');
      }
      text[static_cast<std::size_t>(column++)] = c;
    }
  }
  std::string screen;
  for (std::string& text : lines) {
    text.erase(text.find_last_not_of(' ') + 1);
    screen += text + "\n";
  }
  return screen.erase(screen.find_last_not_of('\n') + 1);
}

std::string OnScreen(std::string text) {
  for (std::string::size_type at = 0;
       (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.insert(at, "\r");
  }
  return text;
}

TEST(Terminal, PromptsShowBeforeEachAnswer) {
  Terminal terminal;
  ASSERT_TRUE(terminal.started());
  const std::string first = OnScreen("Hello! Enter the number of sections\n");
  EXPECT_EQ(terminal.Screen(first.size(), 200), first);
  terminal.Type("5\n");
  const std::string second =
      OnScreen("Enter the first and the last temperatures\n");
  EXPECT_EQ(terminal.Screen(second.size(), 200), second);
  terminal.Type("0\n");  // half an answer: the program keeps waiting
  EXPECT_EQ(terminal.Screen(0, 200), "");
  terminal.Type("100\n");
  const std::string rows = rodheat_test::ReferenceRows(5, 0, 100);
  EXPECT_EQ(terminal.Screen(OnScreen(rows).size(), 200), OnScreen(rows));
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(rodheat_test::ReadFile(terminal.dir() + "/result.txt"), rows);
}

// Warnings about the run come after the dialogue and before row 0, so on
// the terminal they stand between the answer and the rows.
TEST(Terminal, WarningsStandBeforeTheRows) {
  struct Case {
    const char* answer;
    int sections;
    double first, last;
    const char* message;  // the name of its message
  };
  const Case cases[] = {
      {"28 0 1\n", 28, 0, 1, "unstable"},
      {"5 20,5 100\n", 5, 20, 0, "first temperature: a decimal comma"},
      {"10.5 0 100\n", 10, 0.5, 0, "sections: ran into text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Terminal terminal;
    ASSERT_TRUE(terminal.started());
    const std::string first = OnScreen("Hello! Enter the number of sections\n");
    EXPECT_EQ(terminal.Screen(first.size(), 100), first);
    terminal.Type(c.answer);
    const std::string rest =
        OnScreen(std::string("Enter the first and the last temperatures\n") +
                 rodheat_test::MessageText(c.message) +
                 rodheat_test::ReferenceRows(c.sections, c.first, c.last));
    EXPECT_EQ(terminal.Screen(rest.size(), 200), rest);
    EXPECT_EQ(terminal.Wait(), 0);
  }
}

// A long run whose rows go to a pipe that is read only after a second and
// a half, so that the status line is shown from the first step: on every
// width of terminal, the screen at the end holds the warning before the
// rows and nothing else. Where the whole line fits (it takes 21 columns up
// to step 9, 22 at step 10, and the last column is left free), it was
// shown; on narrower terminals it is not shown at all, as a line that
// wraps cannot be erased.
TEST(Terminal, StatusLineLeavesNothingOnAnyWidth) {
  const std::string warning = OnScreen(
      "rodheat: warning: the coefficient a = 6.4e+008 exceeds 0.5, so the "
      "explicit scheme is unstable for 1000000 sections and the rows grow "
      "without bound; it is at most 0.5 for up to 27 sections\n");
  const std::size_t rows = std::string(
                               "Hello! Enter the number of sections\n"
                               "Enter the first and the last temperatures\n")
                               .size() +
                           11 * 2000001;
  struct Case {
    int columns;
    const char* lastShown;  // the last status line shown, or nullptr
  };
  const Case cases[] = {{16, nullptr},
                        {21, nullptr},
                        {22, "rodheat: step 9 of 10"},
                        {23, "rodheat: step 10 of 10"},
                        {80, "rodheat: step 10 of 10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    TerminalSetup setup;
    setup.columns = c.columns;
    setup.rowsToPipe = true;
    Terminal terminal(setup);
    ASSERT_TRUE(terminal.started());
    terminal.Type("1000000 0 0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(terminal.TakeRows(SIZE_MAX), rows);
    EXPECT_EQ(terminal.Wait(), 0);
    const std::string bytes = terminal.Screen(0, 200);
    EXPECT_EQ(Shown(bytes, c.columns), Shown(warning, c.columns)) << bytes;
    if (c.lastShown != nullptr) {
      EXPECT_NE(bytes.find(std::string("\r") + c.lastShown), std::string::npos);
      EXPECT_EQ(bytes.find("step 10 of 10") != std::string::npos,
                std::string(c.lastShown).find("10 of") != std::string::npos);
    } else {
      EXPECT_EQ(bytes.find("step"), std::string::npos);
    }
  }
}

// Interrupted while the status line is shown, the run erases it before it
// cuts the file back to its whole rows: with the terminal's output stopped
// (as by ^S), the erase waits, and so does the cut; once the output goes
// on (^Q), the line goes, then the part of the row in progress, and the run
// ends by the signal.
TEST(Terminal, InterruptionErasesTheStatusLineBeforeTheCut) {
  TerminalSetup setup;
  setup.columns = 80;
  setup.rowsToPipe = true;
  Terminal terminal(setup);
  ASSERT_TRUE(terminal.started());
  const std::string path = terminal.dir() + "/result.txt";
  const std::size_t row = 2000001;
  terminal.Type("1000000 0 0\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Two rows and a million bytes of the third: three blocks of it and more
  // are in the file, and the run waits for its reader, inside the row.
  const std::size_t prompts = std::string(
                                  "Hello! Enter the number of sections\n"
                                  "Enter the first and the last temperatures\n")
                                  .size();
  ASSERT_EQ(terminal.TakeRows(prompts + 2 * row + 1000000),
            prompts + 2 * row + 1000000);
  std::string bytes = terminal.Screen(0, 300);
  ASSERT_NE(bytes.find("\rrodheat: step 2 of 10"), std::string::npos) << bytes;
  ASSERT_TRUE(terminal.StopOutput());
  terminal.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_GT(static_cast<std::size_t>(info.st_size), 2 * row)
      << "the file was cut before the status line was erased";
  EXPECT_FALSE(terminal.Ended());
  ASSERT_TRUE(terminal.StartOutput());
  EXPECT_EQ(terminal.Wait(), 128 + SIGINT);
  bytes += terminal.Screen(0, 200);
  EXPECT_EQ(Shown(bytes, 80),
            Shown(OnScreen("rodheat: warning: the coefficient a = 6.4e+008 "
                           "exceeds 0.5, so the explicit scheme is unstable "
                           "for 1000000 sections and the rows grow without "
                           "bound; it is at most 0.5 for up to 27 "
                           "sections\n"),
                  80))
      << bytes;
  EXPECT_EQ(rodheat_test::ReadFile(path).value_or("").size(), 2 * row);
}

}  // namespace
