// The program on a pseudo-terminal, as a person at a console meets it:
// each prompt is on the screen before the program waits for the answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/message_texts.h"
#include "tests/reference.h"
#include "tests/run_program.h"

namespace {

class Terminal {
 public:
  Terminal() {
    struct termios settings {};
    cfmakeraw(&settings);
    settings.c_oflag |= OPOST | ONLCR;  // a console's "\n" -> "\r\n"
    settings.c_lflag |= ICANON;         // input arrives line by line
    pid_ = forkpty(&master_, nullptr, &settings, nullptr);
    if (pid_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      execl(RODHEAT_BINARY, RODHEAT_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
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

  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  rodheat_test::TempDir dir_;
  int master_ = -1;
  pid_t pid_ = -1;
};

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

}  // namespace
