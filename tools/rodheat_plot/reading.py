"""Reading a rodheat result file: its rows as departures from the first
end's temperature, and the one-line reasons a file is no result file."""
import io
import math
import re

import numpy as np

ROWS_AT_MOST = 11
NUMBER = re.compile(rb"[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?\Z")
LEFT_OUT = re.compile(rb"-?(?:inf|nan)\Z")
# The bytes of the file's own numbers; a line of anything else is read
# value by value, to name the wrong one.
PLAIN = b" \t0123456789.eE+-infa"
# rodheat's first prompt: a file that begins with it is its console output.
PROMPT = b"Hello! Enter the number of sections"


class NotResult(Exception):
    """A file that is not a rodheat result file, and why."""


def quoted(raw):
    """A value from a file between double quotes, printable ASCII as it is
    with \\ and " escaped, every other byte as \\xHH, cut after 24 bytes with
    "...", so that it cannot drive a terminal."""
    text = "".join("\\" + chr(b) if chr(b) in '\\"' else chr(b) if 32 <= b < 127
                   else "\\x%02X" % b for b in raw[:24])
    return '"%s%s"' % (text, "..." if len(raw) > 24 else "")


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def fields(line):
    """Where each field of a line starts and ends, as two arrays."""
    filled = np.zeros(len(line) + 2, dtype=bool)
    filled[1:-1] = np.frombuffer(line, dtype=np.uint8) > 32
    edges = np.flatnonzero(filled[1:] != filled[:-1])
    return edges[0::2], edges[1::2]


def split(line):
    """A line's fields: values are separated by spaces and tabs."""
    return [field for field in re.split(rb"[ \t]+", line) if field]


def _one_by_one(line, number):
    values = []
    for place, field in enumerate(split(line)):
        if not (LEFT_OUT.match(field) or NUMBER.match(field)):
            if number == 1 and line.startswith(PROMPT):
                raise NotResult("it looks like rodheat's console output; the rows"
                                " alone are in result.txt, in the folder rodheat ran in")
            raise NotResult("line %d, value %d, %s, is not a number"
                            % (number, place + 1, quoted(field)))
        values.append(float(field))
        if math.isinf(values[-1]) and not LEFT_OUT.match(field):
            raise NotResult("line %d, value %d, %s, is beyond the range of doubles"
                            % (number, place + 1, quoted(field)))
    return np.array(values, dtype=float)


def values_of(line, number):
    """The values of line NUMBER, each field read as float() reads it: the
    run of fields equal to the first that begins a long rod's row at once,
    then a piece of some 64 kB at a time (so that the words below are
    small)."""
    if line.translate(None, PLAIN) or b"+i" in line or b"+n" in line:
        return _one_by_one(line, number)
    first = line.lstrip(b" \t")
    token = first[: len(first.split(None, 1)[0]) + 1] if first.strip() else b""
    start = len(line) - len(first)
    repeats = 0
    if token.endswith(b" ") and len(first) > 64 * len(token):
        ahead = np.frombuffer(first, dtype=np.uint8)
        pattern = np.frombuffer(token * (len(first) // len(token) + 1), dtype=np.uint8)
        differ = np.flatnonzero(ahead != pattern[: ahead.size])
        repeats = max((int(differ[0]) if differ.size else ahead.size) // len(token) - 1, 0)
    pieces = [_runs(token[:-1]) if repeats else np.zeros(0)]
    if pieces[0] is None:
        return _one_by_one(line, number)
    pieces[0] = np.repeat(pieces[0], repeats)
    start += repeats * len(token)
    while start < len(line):
        cut = line.find(b" ", start + 65536)
        cut = len(line) if cut < 0 else cut
        values = _runs(line[start:cut])
        if values is None:
            return _one_by_one(line, number)
        pieces.append(values)
        start = cut
    return np.concatenate(pieces) if pieces else np.zeros(0)


def _runs(line):
    """The values of a piece of a line of plain bytes, or None for one that
    float() does not read as the file's numbers are written. Fields are
    compared as two words of their first 16 bytes and a run of equal fields
    is read once: a long rod's rows are a few such runs (the first
    temperature, the sections the scheme has not reached), and reading a
    number costs more than comparing its bytes."""
    starts, ends = fields(line)
    lengths = ends - starts
    if starts.size == 0 or lengths.max() > 16:
        return None if starts.size else np.zeros(0)
    words = np.ndarray((len(line) + 8,), dtype="<u8", strides=(1,),
                       buffer=np.frombuffer(line + bytes(16), dtype=np.uint8))
    # Each word masked past its field's end: no field holds a zero byte.
    masks = np.array([(1 << (8 * n)) - 1 for n in range(9)], dtype=np.uint64)
    same = np.ones(starts.size - 1, dtype=bool)
    for offset in (0, 8):
        key = words[starts + offset] & masks[np.clip(lengths - offset, 0, 8)]
        same &= key[1:] == key[:-1]
    heads = np.flatnonzero(np.concatenate(([True], ~same)))
    try:
        read = np.array([line[starts[h]:ends[h]] for h in heads], dtype=float)
    except ValueError:
        return None
    values = np.repeat(read, np.diff(np.append(heads, starts.size)))
    # float() takes a number beyond the doubles for inf.
    return values if np.count_nonzero(np.isinf(values)) == line.count(b"inf") else None




class Row:
    """One row: its values that differ from `base`, the first temperature
    of the file, at the sections `where` (values as doubles, nan and inf
    included); every other section holds `base` itself."""

    def __init__(self, values, base):
        self.size = values.size
        # Every section, where base itself is inf or nan.
        self.where = np.flatnonzero((values != base) | (not math.isfinite(base)))
        self.values = values[self.where]
        self.base = base
        finite = np.isfinite(self.values)
        self.left_out = self.values.size - int(np.count_nonzero(finite))
        # Departures from base, 0 for the values left out.
        with np.errstate(invalid="ignore", over="ignore"):
            self.departure = np.abs(np.where(finite, self.values - base, 0.0))
        self.peak = float(self.departure.max()) if self.departure.size else 0.0
        magnitudes = np.abs(self.values[finite])
        self.largest = max(float(magnitudes.max()) if magnitudes.size else 0.0,
                           abs(base) if self.size > self.where.size else 0.0)
        self.drawable = bool(finite.any()) or self.size > self.where.size

    def dense(self, start=0, stop=None):
        """Its values from section start to stop."""
        stop = self.size if stop is None else stop
        out = np.full(stop - start, self.base)
        inside = (self.where >= start) & (self.where < stop)
        out[self.where[inside] - start] = self.values[inside]
        return out


class Result:
    """A checked result file: a Row for each line, the number of sections,
    how many values are inf or nan, and each line's bytes when kept."""

    def __init__(self, rows, sections, lines):
        self.rows, self.sections, self.lines = rows, sections, lines
        self.left_out = sum(row.left_out for row in rows)
        self.t1 = rows[0].base
        self.t2 = float(rows[0].dense(sections - 1)[0])


def read_result(lines, keep_lines=False):
    """The Result of a file's lines (bytes, or an iterable of lines such
    as an open binary file), or NotResult saying why it is none. Lines end
    in LF or CR LF. Every row has as many values as the first, but for one
    section, whose first row has one value and every step row the same
    value twice."""
    lines = iter(io.BytesIO(lines) if isinstance(lines, bytes) else lines)
    rows, kept, first = [], [], None
    for number, line in enumerate(lines, 1):
        line = line[:-1] if line.endswith(b"\n") else line
        line = line[:-1] if line.endswith(b"\r") else line
        if number > ROWS_AT_MOST:
            raise NotResult("%d rows, at most %d expected"
                            % (number + sum(1 for _ in lines), ROWS_AT_MOST))
        values = values_of(line, number)
        if values.size == 0:
            raise NotResult("line %d is empty" % number)
        first = values.size if first is None else first
        expected = 2 if first == 1 else first
        if number > 1 and values.size != expected:
            raise NotResult("line %d has %s, %d expected"
                            % (number, plural(values.size, "value"), expected))
        if number > 1 and first == 1:
            one, two = split(line)
            if one != two:
                raise NotResult("line %d has two values, %s and %s, for one section"
                                % (number, quoted(one), quoted(two)))
            values = values[:1]
        rows.append(Row(values, rows[0].base if rows else float(values[0])))
        if keep_lines:
            kept.append(line)
    return Result(rows, first, kept)
