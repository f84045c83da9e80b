#include "row_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "number_format.h"
#include "platform.h"
#include "progress.h"

namespace rodheat {

const char RowWriter::kDefaultPath[] = "result.txt";

namespace {

// What became of each output during this run. Failures are remembered when
// they happen and reported once, at the end, when it is known which rows
// each output really got.
struct Outputs {
  int consoleError = 0;  // errno of standard output's first failure
  // errno of the result file's first failure. Once a row could not be
  // written whole, no later row goes to the file, so that it never holds a
  // row after a missing one.
  int resultError = 0;
  int resultRows = 0;          // whole rows of this run in the file
  bool resultPartial = false;  // a failed row could not be cut off again
  // Standard output is the result file itself (as with "rodheat >
  // result.txt"): the rows then go to it once, through the file, and not
  // to standard output as well.
  bool consoleIsResult = false;
};
Outputs outputs;

void ConsoleFailed(int error) {
  if (outputs.consoleError == 0) outputs.consoleError = error;
}

void ResultFailed(int error) {
  if (outputs.resultError == 0) outputs.resultError = error;
}

// errno after a failed stdio call; a stdio layer that sets none still
// gets a reason worth printing.
int LastError() { return errno != 0 ? errno : EIO; }

// Writes to the result file end on multiples of kBlock in the file, but
// for the last of a row and, where a row has more than one long run, the
// one just before a run: the kernel then caches each block as a few large
// pages instead of many small ones, which costs markedly less per byte.
// kBlock is also big enough that the cost of a write is the kernel's copy,
// not the call.
constexpr std::size_t kBlock = 1 << 18;
// A piece of a run shorter than this is copied to the pending text; a
// longer one is sent straight from the pattern below, with up to this much
// pending text joined to it in front or behind: a write costs about as
// much as copying this many bytes.
constexpr std::size_t kJoined = 1 << 14;

// Text waiting to be sent, in file order: first the `deferredLength` bytes
// at `deferred`, the last piece of a long run, which lie in the pattern
// area below and wait for the text after them; then the pending text.
char pending[kBlock];
std::size_t pendingLength = 0;
// Room for pending text up to the next block boundary.
std::size_t pendingCapacity = kBlock;
char* deferred = nullptr;
std::size_t deferredLength = 0;
std::uint64_t fileOffset = 0;  // where the first byte waiting lands

// A token repeated over `patternLength` bytes from `repeated`, up to a
// block and one token more, so that a block of the run starting at any
// phase within the token is a slice of it. Kept from one run to the next:
// the rows of a profile mostly repeat the same value, whose pattern is then
// laid out once. Around it, room for pending text to join a slice of it.
char patternArea[kJoined + kBlock + kMaxNumberLength + 1 + kJoined];
char* const repeated = patternArea + kJoined;
std::size_t patternLength = 0;  // bytes of `repeated` laid out
char patternToken[kMaxNumberLength + 1];
std::size_t patternTokenLength = 0;
// The pattern's bytes that pending text joined behind a slice covers.
char overwritten[kJoined];

// Makes `repeated` hold at least `bytes` bytes of `token` repeated, by
// copying whole tokens already laid out to the end of the pattern, which
// doubles it on each pass. The first time the pattern reaches a block, its
// memory is faulted in at once. Precondition: bytes <= kBlock + length.
void LayOutPattern(const char* token, std::size_t length, std::size_t bytes) {
  if (length != patternTokenLength ||
      std::memcmp(token, patternToken, length) != 0) {
    std::memcpy(patternToken, token, length);
    patternTokenLength = length;
    std::memcpy(repeated, token, length);
    patternLength = length;
  }
  static bool prepared = false;
  if (!prepared && bytes >= kBlock) {
    PrepareMemoryForFill(patternArea, sizeof patternArea);
    prepared = true;
  }
  while (patternLength < bytes) {
    // repeated[i] is token[i % length], so any stretch of whole tokens
    // copied to the end continues the pattern at the right phase.
    const std::size_t whole = patternLength / length * length;
    const std::size_t more = bytes - patternLength;
    const std::size_t take = whole < more ? whole : more;
    std::memcpy(repeated + patternLength, repeated + patternLength - whole,
                take);
    patternLength += take;
  }
}

// The last value formatted, keyed by its bits and the exponent width: a
// profile is mostly long runs of one value, and equal bits give equal text.
std::uint64_t cachedBits = 0;
int cachedDigits = 0;  // 0: nothing cached yet
char cachedText[kMaxNumberLength + 1];
std::size_t cachedLength = 0;

// The text of `value` followed by a space.
const char* Token(double value, int exponentDigits, std::size_t* length) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits != cachedBits || exponentDigits != cachedDigits) {
    cachedLength = static_cast<std::size_t>(
        FormatNumber(value, exponentDigits, cachedText));
    cachedText[cachedLength++] = ' ';
    cachedBits = bits;
    cachedDigits = exponentDigits;
  }
  *length = cachedLength;
  return cachedText;
}

}  // namespace

RowWriter::RowWriter(RowStart start, const char* path, std::FILE* console)
    : console_(console),
      file_(nullptr),
      exponentDigits_(ExponentDigitsFromEnvironment()) {
  if (outputs.resultError == 0) {
    errno = 0;
    file_ = std::fopen(path, start == RowStart::kNewFile ? "w" : "a");
    if (file_ == nullptr) ResultFailed(LastError());
  }
  fileOffset = 0;
  if (file_ != nullptr) {
    // Every write is a block of its own already.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    // Where the row starts: the file's size, which every write of an
    // appending stream lands behind. It is asked of the system, 64 bits
    // wide, and not of ftell, whose long is 32 bits on Windows and on
    // 32-bit systems. A size that cannot be read is taken as 0, which
    // costs only the alignment of the writes; a failed row is then judged
    // and cut as best the file allows.
    std::uint64_t size = 0;
    if (start == RowStart::kAppend && FileSize(file_, &size)) {
      fileOffset = size;
    }
    GuardFile(file_, fileOffset);
    if (!outputs.consoleIsResult && SameFile(file_, console_)) {
      outputs.consoleIsResult = true;
      ClearProgressLine();
      std::fprintf(stderr,
                   "rodheat: warning: standard output is \"%s\" itself, so "
                   "each row is written to it once\n",
                   kDefaultPath);
      std::fflush(stderr);
    }
  }
  rowStart_ = fileOffset;
  pendingLength = 0;
  deferredLength = 0;
  pendingCapacity = kBlock - fileOffset % kBlock;
}

RowWriter::~RowWriter() {
  if (!closed_) Close();
}

void RowWriter::Put(double value) {
  std::size_t length;
  const char* text = Token(value, exponentDigits_, &length);
  if (pendingLength + length < pendingCapacity) {
    std::memcpy(pending + pendingLength, text, length);
    pendingLength += length;
  } else {
    Append(text, length);
  }
}

void RowWriter::Append(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t room = pendingCapacity - pendingLength;
    const std::size_t take = size < room ? size : room;
    std::memcpy(pending + pendingLength, data, take);
    pendingLength += take;
    data += take;
    size -= take;
    if (pendingLength == pendingCapacity) Drain();
  }
}

void RowWriter::PutRepeated(double value, std::int64_t count) {
  if (count <= 0) return;
  // A run's last piece still waiting lies in the pattern, which may be laid
  // out anew.
  if (deferredLength > 0) Drain();
  std::size_t length;
  const char* text = Token(value, exponentDigits_, &length);
  std::uint64_t left = static_cast<std::uint64_t>(count) * length;

  // The run is periodic text: every piece sent below starts at some phase
  // within the token and is at most a block long, so it is a slice of the
  // pattern once that covers the longest piece and one token more.
  const std::uint64_t longest = left < kBlock ? left : kBlock;
  LayOutPattern(text, length, static_cast<std::size_t>(longest) + length);

  // Pieces up to each block boundary, each starting where the previous one
  // left the phase. A short piece joins the pending text. A long one goes
  // straight from the pattern, the pending text joined in front of it, so
  // the run's bytes are never copied in bulk; it is sent at once if it ends
  // on the boundary, else it is the run's last piece and waits for the text
  // after it.
  std::size_t phase = 0;
  while (left > 0) {
    const std::size_t room = pendingCapacity - pendingLength;
    const std::size_t take =
        left < room ? static_cast<std::size_t>(left) : room;
    if (take < kJoined) {
      std::memcpy(pending + pendingLength, repeated + phase, take);
      pendingLength += take;
      if (pendingLength == pendingCapacity) Drain();
    } else {
      char* start = repeated + phase;
      std::size_t size = take;
      if (pendingLength > 0) {
        // Text is pending only before the run's first piece, whose phase is
        // 0: in front of it lies free room, not pattern.
        if (pendingLength <= kJoined) {
          start -= pendingLength;
          std::memcpy(start, pending, pendingLength);
          size += pendingLength;
          pendingLength = 0;
        } else {
          Drain();  // the same boundary ahead, now with nothing pending
        }
      }
      if (take == room) {
        Send(start, size);
        pendingCapacity = kBlock - fileOffset % kBlock;
      } else {
        deferred = start;
        deferredLength = size;
        pendingCapacity = room - take;
      }
    }
    phase = (phase + take) % length;
    left -= take;
  }
}

void RowWriter::Close() {
  closed_ = true;
  Append("\n", 1);
  Drain();
  if (file_ != nullptr) {
    UnguardFile();
    errno = 0;
    if (std::fclose(file_) == 0) {
      ++outputs.resultRows;
    } else {
      ResultFailed(LastError());
    }
    file_ = nullptr;
  }
}

void RowWriter::Drain() {
  if (deferredLength > 0) {
    char* const end = deferred + deferredLength;
    const std::size_t joined = pendingLength <= kJoined ? pendingLength : 0;
    // The pending text goes right behind the waiting piece, over the
    // pattern's bytes there, and both go in one write; then the pattern's
    // bytes are put back.
    std::memcpy(overwritten, end, joined);
    std::memcpy(end, pending, joined);
    const std::size_t size = deferredLength + joined;
    pendingLength -= joined;
    deferredLength = 0;
    Send(deferred, size);
    std::memcpy(end, overwritten, joined);
  }
  Send(pending, pendingLength);
  pendingLength = 0;
  pendingCapacity = kBlock - fileOffset % kBlock;
}

void RowWriter::Send(const char* data, std::size_t size) {
  Emit(data, size);
  fileOffset += size;
}

void RowWriter::Emit(const char* data, std::size_t size) {
  if (size == 0) return;
  if (outputs.consoleError == 0 && !outputs.consoleIsResult) {
    errno = 0;
    if (std::fwrite(data, 1, size, console_) != size)
      ConsoleFailed(LastError());
  }
  if (file_ != nullptr) {
    BeginGuardedWrite();
    ClearWriteError();
    const std::size_t written = std::fwrite(data, 1, size, file_);
    const int error = written != size ? WriteError() : 0;
    EndGuardedWrite();
    if (written != size) {
      ResultFailed(error);
      // Whatever part of the row did land is cut off again, so the file
      // ends with the last whole row. Whether any did is judged from the
      // file's size: a C runtime's fwrite may count 0 bytes although some
      // reached the disk (Windows does when the disk fills).
      std::uint64_t now = 0;
      const bool landed = !FileSize(file_, &now) || now > rowStart_;
      if (landed && !TruncateFile(file_, rowStart_)) {
        outputs.resultPartial = true;
      }
      UnguardFile();
      std::fclose(file_);
      file_ = nullptr;
    }
  }
}

void CheckConsole() {
  if (!std::cout) ConsoleFailed(LastError());
}

bool FinishOutput(int rows) {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
    ConsoleFailed(LastError());
  }
  const int consoleError = outputs.consoleError;
  const int resultError = outputs.resultError;
  // A reader that went away wants no more rows; that is no failure to
  // report (as with any member of a pipeline).
  const bool readerGone = consoleError != 0 && IsBrokenPipe(consoleError);
  if (consoleError != 0 || resultError != 0) ClearProgressLine();
  if (consoleError != 0 && !readerGone) {
    std::fprintf(stderr, "rodheat: cannot write to standard output: %s%s\n",
                 std::strerror(consoleError),
                 resultError == 0 ? " (every row is in \"result.txt\")" : "");
  }
  if (resultError != 0) {
    char holds[96];
    if (outputs.resultRows == 0) {
      std::snprintf(
          holds, sizeof holds, "it holds none of this run's rows%s",
          outputs.resultPartial ? " but may hold part of the first" : "");
    } else {
      std::snprintf(
          holds, sizeof holds, "it holds only the first %d of the %d rows%s",
          outputs.resultRows, rows,
          outputs.resultPartial ? " and may hold part of the next" : "");
    }
    std::fprintf(stderr, "rodheat: cannot write \"%s\": %s; %s%s\n",
                 RowWriter::kDefaultPath, std::strerror(resultError), holds,
                 consoleError == 0 && !outputs.consoleIsResult
                     ? " (every row went to standard output)"
                     : "");
  }
  std::fflush(stderr);
  if (readerGone) EndAsBrokenPipe();
  return consoleError == 0 && resultError == 0;
}

void ResetOutputs() { outputs = Outputs(); }

}  // namespace rodheat
