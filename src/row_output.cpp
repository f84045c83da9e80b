#include "row_output.h"

#include <cerrno>
#include <cstring>

#include "process_state.h"

namespace rodheat {

namespace {

// errno after a failed stdio call; a stdio layer that sets none still
// gets a reason worth printing.
int LastError() { return errno != 0 ? errno : EIO; }

// Writes the `count` pieces whole to `file`, the rest of a short write
// after it; 0 or the errno value of the failure.
int WriteAll(FileOperations& files, int file, const TextPiece* pieces,
             int count) {
  TextPiece rest[kMostTextPieces];
  int first = 0;         // the first piece not yet written whole
  std::size_t into = 0;  // bytes of it written already
  while (first < count) {
    int left = 0;
    for (int k = first; k < count; ++k) rest[left++] = pieces[k];
    rest[0].data += into;
    rest[0].size -= into;
    std::size_t written = 0;
    const int error = files.Write(file, rest, left, &written);
    if (error != 0) return error;
    if (written == 0) return EIO;  // no progress, no reason
    for (int k = 0; k < left && written > 0; ++k) {
      const std::size_t part = written < rest[k].size ? written : rest[k].size;
      written -= part;
      if (part == rest[k].size) {
        ++first;
        into = 0;
      } else {
        into += part;
      }
    }
  }
  return 0;
}

}  // namespace

RowOutput::RowOutput(FileOperations& files, const char* path,
                     std::FILE* console, std::FILE* messages, void (*waiting)())
    : files_(files),
      path_(path),
      console_(console),
      messages_(messages),
      waiting_(waiting) {
  Process().errorIsResult = false;
}

RowOutput::~RowOutput() {
  if (file_ >= 0) {
    UnguardFile();
    files_.Close(file_);
  }
  Process().errorIsResult = false;
}

bool RowOutput::Hold() {
  int file = -1;
  if (const int error = files_.Open(path_, &file)) {
    report_.resultError = error;
    return false;
  }
  // Whether standard output or standard error is this very file, asked
  // once: every later row writes the same. Standard error that is the
  // file too is a fact for the message path, which then writes nothing
  // over the rows, nor over another run's while this one waits.
  if (!streamsCompared_) {
    streamsCompared_ = true;
    Process().errorIsResult = SameFile(file, messages_);
    report_.consoleIsResult = SameFile(file, console_);
  }
  // Another run that holds the file is waited for, said once.
  int error = files_.Lock(file, false);
  if (error == EAGAIN) {
    if (waiting_ != nullptr) waiting_();
    error = files_.Lock(file, true);
  }
  if (error != 0) {
    report_.resultError = error;
    files_.Close(file);
    return false;
  }
  file_ = file;
  return true;
}

void RowOutput::BeginRow(RowStart start) {
  rowStartKnown_ = true;
  fileOffset_ = 0;
  if (report_.resultError == 0 && (file_ >= 0 || Hold())) {
    if (start == RowStart::kNewFile) {
      // Emptied only now that it is held: a run still writing it keeps
      // its rows until it is done. A file that is empty already (made just
      // now) is left alone: on ext4 emptying a file has its blocks written
      // out as soon as it is closed, which would cost a run in a fresh
      // directory a millisecond and more.
      std::uint64_t size = 0;
      const bool empty = files_.Size(file_, &size) == 0 && size == 0;
      if (const int error = empty ? 0 : files_.Truncate(file_, 0)) {
        report_.resultError = error;
        files_.Close(file_);
        file_ = -1;
      }
    } else {
      // Where the row starts: the file's size, which every write of an
      // appending file lands behind. A size that cannot be read leaves the
      // row's start unknown: the file is then not guarded, and a failed
      // row is not cut, as any cut would be from a guess.
      std::uint64_t size = 0;
      rowStartKnown_ = files_.Size(file_, &size) == 0;
      if (rowStartKnown_) fileOffset_ = size;
    }
    if (file_ >= 0 && rowStartKnown_) GuardFile(file_, fileOffset_);
  }
  rowStart_ = fileOffset_;
  StartBlock();
}

const char* RowOutput::Token(double value, std::size_t* length) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits != cachedBits_ || exponentDigits_ != cachedDigits_) {
    cachedLength_ = static_cast<std::size_t>(
        FormatNumber(value, exponentDigits_, cachedText_));
    cachedText_[cachedLength_++] = ' ';
    cachedBits_ = bits;
    cachedDigits_ = exponentDigits_;
  }
  *length = cachedLength_;
  return cachedText_;
}

void RowOutput::Put(double value) {
  std::size_t length;
  const char* token = Token(value, &length);
  if (lastIsText_ && blockFill_ + length < blockEnd_) {
    std::memcpy(text_ + textUsed_, token, length);
    textUsed_ += length;
    blockFill_ += length;
    pieces_[pieceCount_ - 1].size += length;
  } else {
    Copy(token, length);
  }
}

void RowOutput::Copy(const char* data, std::size_t size) {
  while (size > 0) {
    // No piece left for the text: the block is sent cut short, which moves
    // its start, not its end.
    if (!lastIsText_ && pieceCount_ == kMostPieces) Send();
    const std::size_t room = blockEnd_ - blockFill_;
    const std::size_t take = size < room ? size : room;
    char* const to = text_ + textUsed_;
    std::memcpy(to, data, take);
    if (lastIsText_) {
      pieces_[pieceCount_ - 1].size += take;
    } else {
      pieces_[pieceCount_++] = {to, take};
      lastIsText_ = true;
    }
    textUsed_ += take;
    blockFill_ += take;
    data += take;
    size -= take;
    if (blockFill_ == blockEnd_) Send();
  }
}

void RowOutput::AddSlice(const char* data, std::size_t size) {
  // Sending the block early moves its start, not its end: the room left
  // for the slice stays the same.
  if (pieceCount_ == kMostPieces) Send();
  pieces_[pieceCount_++] = {data, size};
  lastIsText_ = false;
  patternInBlock_ = true;
  blockFill_ += size;
  if (blockFill_ == blockEnd_) Send();
}

void RowOutput::LayOutPattern(const char* token, std::size_t length,
                              std::size_t bytes) {
  if (length != patternTokenLength_ ||
      std::memcmp(token, patternToken_, length) != 0) {
    // Slices of the old pattern in the block must go before it changes.
    if (patternInBlock_) Send();
    std::memcpy(patternToken_, token, length);
    patternTokenLength_ = length;
    std::memcpy(pattern_, token, length);
    patternLength_ = length;
  }
  while (patternLength_ < bytes) {
    // pattern_[i] is token[i % length], so any stretch of whole tokens
    // copied to the end continues the pattern at the right phase; each
    // pass doubles it.
    const std::size_t whole = patternLength_ / length * length;
    const std::size_t more = bytes - patternLength_;
    const std::size_t take = whole < more ? whole : more;
    std::memcpy(pattern_ + patternLength_, pattern_ + patternLength_ - whole,
                take);
    patternLength_ += take;
  }
}

std::size_t RowOutput::SliceStart(std::size_t phase,
                                  std::uint64_t position) const {
  // pattern_ starts a cache line, so a start's offset within one is its
  // index modulo kSliceAlignment. The starts of one phase are phase + k *
  // length; kSliceAlignment of them reach every offset they can.
  const std::size_t wanted =
      static_cast<std::size_t>(position % kSliceAlignment);
  std::size_t best = phase;
  std::size_t bestDistance = kSliceAlignment;
  for (std::size_t k = 0; k < kSliceAlignment; ++k) {
    const std::size_t start = phase + k * patternTokenLength_;
    const std::size_t distance =
        (start + kSliceAlignment - wanted) % kSliceAlignment;
    if (distance < bestDistance) {
      best = start;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

void RowOutput::PutRepeated(double value, std::int64_t count) {
  if (count <= 0) return;
  std::size_t length;
  const char* token = Token(value, &length);
  std::uint64_t left = static_cast<std::uint64_t>(count) * length;

  // The run is periodic text: every piece of it below starts at some phase
  // within the token. A piece up to a block boundary is sent as slices of
  // the pattern of at most `span` bytes, all from the same place: `span` is
  // a multiple of the token, so each slice ends at the phase it started
  // at, and of kSliceAlignment, so each starts at the same offset within a
  // cache line as the one before it. The pattern covers the longest slice
  // and kSliceAlignment tokens more, which leaves room to start it at its
  // best place (SliceStart), and is small enough to stay in the cache.
  std::size_t period = length;  // the least common multiple with the line
  while (period % kSliceAlignment != 0) period += length;
  const std::size_t span = kSliceSpan / period * period;
  const std::uint64_t longest = left < span ? left : span;
  LayOutPattern(token, length,
                static_cast<std::size_t>(longest) + kSliceAlignment * length);

  // Pieces up to each block boundary, each starting where the previous one
  // left the phase.
  std::size_t phase = 0;
  while (left > 0) {
    const std::size_t room = blockEnd_ - blockFill_;
    const std::size_t take =
        left < room ? static_cast<std::size_t>(left) : room;
    if (take < kCopied) {
      Copy(pattern_ + phase, take);
    } else {
      const char* const start =
          pattern_ + SliceStart(phase, fileOffset_ + blockFill_);
      for (std::size_t sent = 0; sent < take;) {
        const std::size_t slice = take - sent < span ? take - sent : span;
        AddSlice(start, slice);
        sent += slice;
      }
    }
    phase = (phase + take) % length;
    left -= take;
  }
}

void RowOutput::EndRow() {
  Copy("\n", 1);
  Send();
  if (report_.consoleError == 0) ++report_.consoleRows;
  if (file_ >= 0) {
    // The row is whole in the file; the file stays held for the next.
    UnguardFile();
    ++report_.resultRows;
  }
}

void RowOutput::Release() {
  if (file_ < 0) return;
  const int error = files_.Close(file_);
  file_ = -1;
  if (error != 0 && report_.resultError == 0) {
    // Written, but the failed close leaves unknown whether all of the
    // last row is in the file.
    report_.resultError = error;
    report_.resultPartial = true;
    if (report_.resultRows > 0) --report_.resultRows;
  }
}

void RowOutput::StartBlock() {
  pieceCount_ = 0;
  lastIsText_ = false;
  patternInBlock_ = false;
  blockFill_ = 0;
  textUsed_ = 0;
  blockEnd_ = kBlock - fileOffset_ % kBlock;
}

void RowOutput::Send() {
  if (blockFill_ > 0) {
    // Standard output gets the block as one gathered write on its
    // descriptor, through the same file operations as the result file;
    // what the stream still holds of the dialogue goes first.
    if (report_.consoleError == 0 && !report_.consoleIsResult) {
      errno = 0;
      if (std::fflush(console_) != 0) {
        ConsoleFailed(LastError());
      } else if (const int error = WriteAll(files_, DescriptorOf(console_),
                                            pieces_, pieceCount_)) {
        ConsoleFailed(error);
      }
    }
    if (file_ >= 0) {
      BeginGuardedWrite();
      const int error = WriteAll(files_, file_, pieces_, pieceCount_);
      EndGuardedWrite();
      if (error != 0) ResultFailed(error);
    }
    fileOffset_ += blockFill_;
  }
  StartBlock();
}

void RowOutput::ResultFailed(int error) {
  if (report_.resultError == 0) report_.resultError = error;
  // Whatever part of the row did land is cut off again, so the file ends
  // with the last whole row. Whether any did is judged from the file's
  // size: a C runtime may count 0 bytes written although some reached the
  // disk (Windows does when the disk fills).
  if (rowStartKnown_) {
    std::uint64_t now = 0;
    const bool landed = files_.Size(file_, &now) != 0 || now > rowStart_;
    if (landed && files_.Truncate(file_, rowStart_) != 0) {
      report_.resultPartial = true;
    }
  } else {
    report_.resultPartial = true;
  }
  UnguardFile();
  files_.Close(file_);
  file_ = -1;
}

void RowOutput::ConsoleFailed(int error) {
  if (report_.consoleError == 0) report_.consoleError = error;
}

void RowOutput::CheckConsole() {
  if (std::ferror(console_)) ConsoleFailed(LastError());
}

OutputReport RowOutput::Finish(int rows, bool brokenPipeEndsRun) {
  Release();
  errno = 0;
  if (std::fflush(console_) != 0 || std::ferror(console_)) {
    ConsoleFailed(LastError());
  }
  OutputReport report = report_;
  report.rows = rows;
  report.readerGone = brokenPipeEndsRun && report.consoleError != 0 &&
                      IsBrokenPipe(report.consoleError);
  return report;
}

}  // namespace rodheat
