#include "message.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "files.h"
#include "process_state.h"
#include "status_line.h"

namespace rodheat {
namespace {

constexpr char kWarning[] = "warning: ";

// The line is put together on the stack and written in one call, so that
// it reaches a terminal or a log whole; nothing is allocated, as the
// out-of-memory handler writes through here too. A longer line (none of
// the program's is) goes out in pieces.
void Write(std::string_view kind, std::string_view text) {
  if (Process().errorIsResult) return;
  std::fflush(stdout);
  ClearStatus();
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
  std::exit(Process().outOfMemoryStatus);
}

}  // namespace

void Tell(std::string_view text) { Write("", text); }

void Warn(std::string_view text) { Write(kWarning, text); }

int StatusColumns(std::string_view text) {
  return static_cast<int>(sizeof kPrefix - 1 + text.size());
}

void ShowStatus(std::FILE* stream, std::string_view text) {
  ProcessState& process = Process();
  char line[kMostStatusLength + 2];
  const int written = std::snprintf(line, sizeof line, "\r%s%.*s", kPrefix,
                                    static_cast<int>(text.size()), text.data());
  if (written < 1) return;
  const int columns =
      written - 1 < kMostStatusLength ? written - 1 : kMostStatusLength;
  std::fwrite(line, 1, static_cast<std::size_t>(columns) + 1, stream);
  // A shorter line than the last one leaves no characters of it behind.
  for (int k = columns; k < process.statusLength; ++k) std::fputc(' ', stream);
  std::fflush(stream);
  process.statusStream = stream;
  process.statusDescriptor = DescriptorOf(stream);
  if (columns > process.statusLength) process.statusLength = columns;
}

bool StatusShown(std::FILE* stream) {
  return Process().statusStream != nullptr && Process().statusStream == stream;
}

void ClearStatus() {
  ProcessState& process = Process();
  std::FILE* const stream = process.statusStream;
  if (stream == nullptr) return;
  // Forgotten first: an interruption from here on has nothing to erase.
  process.statusDescriptor = -1;
  process.statusStream = nullptr;
  char erase[kStatusEraseSize];
  const int size = StatusErase(process.statusLength, erase);
  std::fwrite(erase, 1, static_cast<std::size_t>(size), stream);
  std::fflush(stream);
  process.statusLength = 0;
}

void TellOutOfMemory() { Tell(Process().outOfMemoryText); }

void InitOutOfMemory(int status, const char* text) {
  Process().outOfMemoryStatus = status;
  Process().outOfMemoryText = text;
  std::set_new_handler(OutOfMemory);
}

}  // namespace rodheat
