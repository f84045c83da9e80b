#include "message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "process_state.h"
#include "progress.h"

namespace rodheat {
namespace {

constexpr char kWarning[] = "warning: ";

// The line is put together on the stack and written in one call, so that
// it reaches a terminal or a log whole; nothing is allocated, as the
// out-of-memory handler writes through here too. A longer line (none of
// the program's is) goes out in pieces.
void Write(std::string_view kind, std::string_view text) {
  std::fflush(stdout);
  ClearProgressLine();
  char line[1024];
  const std::size_t prefix = sizeof kPrefix - 1;
  const std::size_t size = prefix + kind.size() + text.size() + 1;
  if (size <= sizeof line) {
    std::memcpy(line, kPrefix, prefix);
    std::memcpy(line + prefix, kind.data(), kind.size());
    std::memcpy(line + prefix + kind.size(), text.data(), text.size());
    line[size - 1] = '\n';
    std::fwrite(line, 1, size, stderr);
  } else {
    std::fputs(kPrefix, stderr);
    std::fwrite(kind.data(), 1, kind.size(), stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void OutOfMemory() {
  TellOutOfMemory();
  std::exit(OutOfMemoryStatus());
}

}  // namespace

void Tell(std::string_view text) { Write("", text); }

void Warn(std::string_view text) { Write(kWarning, text); }

std::string Quoted(std::string_view text, std::size_t most) {
  std::string quoted = "\"";
  for (std::size_t k = 0; k < text.size() && k < most; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      quoted += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    }
  }
  if (text.size() > most) quoted += "...";
  return quoted + "\"";
}

void TellOutOfMemory() {
  if (!ErrorIsResult()) Tell("out of memory");
}

void InitOutOfMemory(int status) {
  OutOfMemoryStatus() = status;
  std::set_new_handler(OutOfMemory);
}

}  // namespace rodheat
