#include "row_output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

namespace rodheat {

const char kResultFile[] = "result.txt";

namespace {

// Whether each output has failed during this run; a failure is reported
// when it is first seen and then remembered for the exit status.
bool resultFailed = false;
bool consoleFailed = false;

void ReportResultFailure(int error) {
  if (resultFailed) return;
  resultFailed = true;
  std::fprintf(stderr,
               "rodheat: cannot write \"%s\": %s (the rows still go to "
               "standard output)\n",
               kResultFile, std::strerror(error));
}

void ReportConsoleFailure(int error) {
  if (consoleFailed) return;
  consoleFailed = true;
  std::fprintf(stderr,
               "rodheat: cannot write to standard output: %s (the rows "
               "still go to \"%s\")\n",
               std::strerror(error), kResultFile);
}

// errno after a failed stdio call; a stdio layer that sets none still
// gets a reason worth printing.
int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

RowWriter::RowWriter(RowStart start)
    : file_(std::fopen(kResultFile, start == RowStart::kNewFile ? "w" : "a")),
      exponentDigits_(ExponentDigitsFromEnvironment()) {
  if (file_ == nullptr) ReportResultFailure(LastError());
}

RowWriter::~RowWriter() {
  if (!closed_) Close();
}

void RowWriter::Put(double value) {
  if (length_ > kBufferSize - kMaxNumberLength - 1) Drain();
  length_ += FormatNumber(value, exponentDigits_, buffer_ + length_);
  buffer_[length_++] = ' ';
}

void RowWriter::Close() {
  closed_ = true;
  buffer_[length_++] = '\n';  // Put leaves room for at least one more byte
  Drain();
  if (file_ != nullptr) {
    errno = 0;
    if (std::fclose(file_) != 0) ReportResultFailure(LastError());
    file_ = nullptr;
  }
}

void RowWriter::Drain() {
  const auto size = static_cast<std::size_t>(length_);
  length_ = 0;
  if (!consoleFailed) {
    errno = 0;
    if (std::fwrite(buffer_, 1, size, stdout) != size) {
      ReportConsoleFailure(LastError());
    }
  }
  if (file_ != nullptr) {
    errno = 0;
    if (std::fwrite(buffer_, 1, size, file_) != size) {
      ReportResultFailure(LastError());
      std::fclose(file_);
      file_ = nullptr;
    }
  }
}

void InitConsole() { std::signal(SIGPIPE, SIG_IGN); }

void CheckConsole() {
  if (!std::cout) ReportConsoleFailure(LastError());
}

bool FinishOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
    ReportConsoleFailure(LastError());
  }
  return !resultFailed && !consoleFailed;
}

}  // namespace rodheat
