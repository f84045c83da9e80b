/*
 * Gives tests scratch directories and exact file contents. WriteFile and ReadFile work in binary,
 * so bytes pass unchanged, while TextModeNewline learns the platform's newline by writing one in
 * text mode and reading it back through ReadFile. AsTextFile builds on that probe, whose result is
 * kept for the whole process.
 */
#include "tests/test_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace rodheat_test {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::filesystem::path TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (base != nullptr && *base != '\0') return base;
  std::error_code error;
  const std::filesystem::path system =
      std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : system;
}

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path base = TemporaryBase();
  static std::mt19937_64 names{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask keeps 48 bits, at most 12 hex digits, so the name takes 13 + 12 characters plus the
    // terminator: 26 of 32.
    std::snprintf(name, sizeof name, "rodheat-test-%012llx",
                  static_cast<unsigned long long>(names() & 0xffffffffffffu));
    std::error_code error;
    // False, without an error, when the name is taken already.
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = (base / name).string();
      return;
    }
    // Only a taken name is worth another draw; a real error ends the loop at once.
    if (error) break;
  }
  Fail("cannot make a temporary directory under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings out a failed write that the stream's destructor would swallow.
  if (!out.flush()) Fail("write " + path);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[1 << 16];
  // The last, short read fails yet still delivers bytes: 70000 bytes come as 65536, then 4464 with
  // the stream failed, then a count of 0 ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

std::string ReadStream(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char chunk[1 << 16];
  for (std::size_t got;
       (got = std::fread(chunk, 1, sizeof chunk, stream)) > 0;) {
    text.append(chunk, got);
  }
  return text;
}

const std::string& TextModeNewline() {
  static const std::string newline = [] {
    const TempDir dir;
    const std::string path = dir.path() + "/newline.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) Fail("fopen " + path);
    std::fputc('\n', file);
    // Closing first puts the buffered newline on disk for ReadFile.
    if (std::fclose(file) != 0) Fail("fclose " + path);
    return ReadFile(path).value_or("");
  }();
  return newline;
}

std::string AsTextFile(const std::string& text) {
  if (TextModeNewline() == "\n") return text;
  std::string stored;
  for (char c : text) {
    if (c == '\n') {
      stored += TextModeNewline();
    } else {
      stored += c;
    }
  }
  return stored;
}

}  // namespace rodheat_test
