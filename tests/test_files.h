// Files and directories for the tests, on every platform.
#ifndef RODHEAT_TESTS_TEST_FILES_H
#define RODHEAT_TESTS_TEST_FILES_H

#include <cstdio>
#include <optional>
#include <string>

namespace rodheat_test {

// Writes `text` to `path`, byte for byte, replacing what was there.
void WriteFile(const std::string& path, const std::string& text);
// The whole content of `path`, byte for byte, or nothing if it cannot be
// read.
std::optional<std::string> ReadFile(const std::string& path);

// Everything written to `stream` so far (it must be readable, as
// std::tmpfile() streams are).
std::string ReadStream(std::FILE* stream);

// What a newline written to a file opened in text mode becomes on disk:
// "\n" on POSIX systems, "\r\n" on Windows.
const std::string& TextModeNewline();

// `text` with every "\n" as a file opened in text mode stores it.
std::string AsTextFile(const std::string& text);

// A fresh directory under TMPDIR (or /tmp; on Windows the system's
// temporary directory), removed with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rodheat_test

#endif
