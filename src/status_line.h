// The status line's erase, built in one place for the message path and for
// the interruption handlers of both platforms, which must build it with
// async-signal-safe code alone: no call, no allocation, bounds of its own.
#ifndef RODHEAT_STATUS_LINE_H
#define RODHEAT_STATUS_LINE_H

namespace rodheat {

// The most columns a status line covers.
constexpr int kMostStatusLength = 64;

// The bytes of an erase: "\r", a blank over each column, "\r".
constexpr int kStatusEraseSize = kMostStatusLength + 2;

// Puts into `out` the bytes that erase a status line that has covered
// `columns` columns of one terminal line, cursor anywhere on it, and leave
// the cursor at its start; returns how many. A count outside 0 to
// kMostStatusLength, which no line shown has, erases that most.
inline int StatusErase(int columns, char (&out)[kStatusEraseSize]) {
  if (columns < 0 || columns > kMostStatusLength) columns = kMostStatusLength;
  int size = 0;
  out[size++] = '\r';
  for (int k = 0; k < columns; ++k) out[size++] = ' ';
  out[size++] = '\r';
  return size;
}

}  // namespace rodheat

#endif
