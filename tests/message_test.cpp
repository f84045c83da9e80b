// The message path: the prefix, the order of what is written, the erased
// status line, and the end of a run that runs out of memory.
#include "src/message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "src/diagnostics.h"
#include "src/process.h"
#include "src/process_state.h"
#include "src/progress.h"
#include "tests/test_files.h"

#ifndef _WIN32
#include <unistd.h>

#include <csignal>
#endif

namespace {

#ifndef _WIN32
// Standard output and standard error both into one file for `write`, so
// that the order of what reached them shows.
std::string BothStreams(void (*write)()) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::FILE* both = std::tmpfile();
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  dup2(fileno(both), 1);
  dup2(fileno(both), 2);
  write();
  std::fflush(stdout);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  std::string text = rodheat_test::ReadStream(both);
  std::fclose(both);
  return text;
}

// Each message is one line with its prefix, after whatever standard
// output still held.
TEST(Message, OneLineAfterStandardOutput) {
  EXPECT_EQ(BothStreams([] {
              std::fputs("0 0 100 ", stdout);  // a row not yet flushed
              rodheat::Tell("cannot go on");
              rodheat::Warn("take care");
            }),
            "0 0 100 rodheat: cannot go on\nrodheat: warning: take care\n");
}
#endif

// A progress line on the terminal is erased before a message, so that the
// message starts a line of its own; the next step draws the line again.
TEST(Message, ErasesTheProgressLineFirst) {
  std::FILE* out = std::tmpfile();
  double now = 0;
  rodheat::Progress progress(true, out, [&now] { return now; });
  now = 5;
  progress.Step(1, 10);
  testing::internal::CaptureStderr();
  rodheat::Warn("message");
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string erased = rodheat_test::ReadStream(out);
  std::fseek(out, 0, SEEK_END);
  progress.Step(2, 10);
  progress.Finish();
  EXPECT_EQ(said, "rodheat: warning: message\n");
  EXPECT_EQ(erased, "\rrodheat: step 1 of 10\r" + std::string(21, ' ') + "\r");
  EXPECT_EQ(rodheat_test::ReadStream(out),
            "\rrodheat: step 1 of 10\r" + std::string(21, ' ') +
                "\r\rrodheat: step 2 of 10\r" + std::string(21, ' ') + "\r");
  std::fclose(out);
}

#ifndef _WIN32
// Standard error alone into a file for `write`.
std::string ErrorStream(void (*write)()) {
  std::fflush(stderr);
  std::FILE* file = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(file), 2);
  write();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text = rodheat_test::ReadStream(file);
  std::fclose(file);
  return text;
}

// Standard error that is the result file, once the rows have begun, gets
// no out-of-memory message over them; any other gets it.
TEST(Message, OutOfMemoryKeepsOffTheResultFile) {
  rodheat::ProcessState& process = rodheat::Process();
  const char* const text = process.outOfMemoryText;
  process.outOfMemoryText = rodheat::OutOfMemoryText();
  process.errorIsResult = true;
  EXPECT_EQ(ErrorStream(rodheat::TellOutOfMemory), "");
  EXPECT_EQ(ErrorStream([] { rodheat::Tell("any other"); }), "");
  process.errorIsResult = false;
  EXPECT_EQ(ErrorStream(rodheat::TellOutOfMemory), "rodheat: out of memory\n");
  process.outOfMemoryText = text;
}
#endif

#ifndef _WIN32
// An interruption erases the status line before the process ends by the
// signal, as a message would: nothing of "step 4 of 10" is left on the
// screen.
TEST(MessageDeathTest, InterruptionErasesTheStatusLine) {
#if !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "no death test here";
#else
  const rodheat_test::TempDir dir;
  const std::string path = dir.path() + "/screen";
  const auto interrupted = [&path] {
    rodheat::InitProcess();
    std::FILE* screen = std::fopen(path.c_str(), "w");
    if (screen == nullptr) std::exit(3);
    rodheat::ShowStatus(screen, "step 12 of 100");
    rodheat::ShowStatus(screen, "step 4 of 10");
    std::raise(SIGINT);
    std::exit(4);  // not reached: the signal ends the process
  };
  EXPECT_EXIT(interrupted(), testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(rodheat_test::ReadFile(path),
            "\rrodheat: step 12 of 100\rrodheat: step 4 of 10  \r" +
                std::string(23, ' ') + "\r");
#endif
}
#endif

// What cannot be allocated after the memory check ends the run with one
// message on standard error and the status given, not an abort. (The
// sanitizers' allocators report a failed allocation themselves.)
TEST(MessageDeathTest, OutOfMemoryEndsWithOneMessage) {
#if defined(RODHEAT_SANITIZED) || !GTEST_HAS_DEATH_TEST
  GTEST_SKIP() << "no death test of the allocator here";
#else
  const auto allocateTooMuch = [] {
    rodheat::InitOutOfMemory(7, rodheat::OutOfMemoryText());
    // More than any address space holds, so malloc fails on every system;
    // volatile, so that the compiler does not see the size.
    volatile std::size_t bytes =
        std::numeric_limits<std::size_t>::max() / 4 * 3;
    ::operator delete(::operator new(bytes));
  };
  EXPECT_EXIT(allocateTooMuch(), testing::ExitedWithCode(7),
              "^rodheat: out of memory\n$");
#endif
}

}  // namespace
