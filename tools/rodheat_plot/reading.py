"""Reading a rodheat result file: its rows, or why it is none."""
import io
import re
from types import SimpleNamespace

import numpy as np

# The numbers as the file writes them, of the many float() reads. Each has
# one way to match, so that a line is judged in time linear in its length.
NUMBER = rb"(?:[-+]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][-+]?[0-9]+)?|-?inf|-?nan)"
FIELD, FIELDS = re.compile(NUMBER + rb"\Z"), re.compile(rb"(?:%s(?:[ \t]+|\Z))*\Z" % NUMBER)
# A byte that no row holds, a line's fields, which spaces and tabs separate.
ROW_BYTES = b"-+.0123456789eEinfa \t\r\n"
split, SPACE = re.compile(rb"[^ \t]+").findall, re.compile(rb"[ \t\n]")
# rodheat's first prompt: a file that begins with it is its console output.
PROMPT = b"Hello! Enter the number of sections"
# A line is read in pieces of this size, each judged before the next.
PIECE = 1 << 20


class NotResult(Exception):
    """A file that is not a rodheat result file, and why."""


def quoted(raw):
    """A value in double quotes, its first 24 bytes as printable ASCII."""
    text = "".join("\\" + chr(b) if chr(b) in '\\"' else chr(b) if 32 <= b < 127
                   else "\\x%02X" % b for b in raw[:24])
    return '"%s%s"' % (text, "..." if len(raw) > 24 else "")


def plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def wrong_field(line, number, end=None):
    """Raises NotResult naming the first field of line NUMBER, up to byte
    end, that is not a number or is beyond the doubles, if any."""
    for place, field in enumerate(split(line, 0, end or len(line)), 1):
        if not FIELD.match(field):
            if number == 1 and line.startswith(PROMPT):
                raise NotResult("it looks like rodheat's console output; the rows"
                                " alone are in result.txt, in the folder rodheat ran in")
            raise NotResult("line %d, value %d, %s, is not a number"
                            % (number, place, quoted(field)))
        if float(field) in (np.inf, -np.inf) and b"inf" not in field:
            raise NotResult("line %d, value %d, %s, is beyond the range of doubles"
                            % (number, place, quoted(field)))


def values_of(line, number):
    """The values of line NUMBER as float() reads them, after a count of
    copies of the first of them: a long rod's row begins with one field
    repeated, which is read and kept once."""
    text = line.lstrip(b" \t")
    size, repeats = text.find(b" ") + 1, 0
    if size > 1 and b"\t" not in text[:size]:
        count = len(text) // size
        # Each copy of the first field's size against the first field.
        differ = (np.frombuffer(text, np.uint8, count * size).reshape(count, size)
                  != np.frombuffer(text, np.uint8, size)).any(axis=1)
        repeats = max(int(differ.argmax()) if differ.any() else count, 1) - 1
    text = text[repeats * size:]
    if FIELDS.match(text):
        values = np.array(text.split(), dtype=float)
        # float() takes a number beyond the doubles for inf.
        if np.count_nonzero(np.isinf(values)) == text.count(b"inf"):
            return repeats, values
    wrong_field(line, number)


def lines_of(stream):
    """The lines of a binary stream, each without its line end, read a
    piece at a time: a byte that no row holds, or a 12th line, ends the
    file there, whatever follows."""
    number, parts = 0, []
    while True:
        piece = stream.readline(PIECE)
        stray = piece.translate(None, ROW_BYTES)[:1]
        if stray:
            # The line to the end of the byte's field, or to its 33rd byte.
            line = b"".join(parts) + piece
            at = len(line) - len(piece) + piece.index(stray)
            line += b"" if SPACE.search(line, at) else stream.readline(32)
            end = SPACE.search(line, at)
            wrong_field(line, number + 1, end.start() if end else len(line))
        if piece.endswith(b"\n") or not piece and parts:
            number += 1
            # The line end cut from the last piece, not from the whole line.
            yield b"".join(parts + [piece.removesuffix(b"\n")]).removesuffix(b"\r")
            parts = []
            if number == 11 and stream.peek(1)[:1]:
                raise NotResult("more than 11 rows")
        elif not piece:
            return
        else:
            parts.append(piece)


class Row:
    """A row's `values` that differ from `base`, the file's first value, and
    their sections `where` (every section where base is inf or nan), from
    `repeats` copies of the first of the values read, then those values."""

    def __init__(self, values, base, repeats=0):
        self.size, self.base = repeats + values.size, base
        differ = np.flatnonzero((values != base) | (not np.isfinite(base)))
        head = repeats if differ[:1].size and differ[0] == 0 else 0
        self.where = np.concatenate([np.arange(head), differ + repeats])
        self.values = np.concatenate([np.full(head, values[0]), values[differ]])

    def dense(self, start=0, stop=None):
        """Its values from section start to stop."""
        stop = self.size if stop is None else stop
        out = np.full(stop - start, self.base)
        inside = (self.where >= start) & (self.where < stop)
        out[self.where[inside] - start] = self.values[inside]
        return out


def read_result(stream, keep_lines=False):
    """The rows of a file (bytes, or an open binary file), the number of
    sections, the first row's ends t1 and t2, how many values are left out
    (inf, nan) and the lines if kept; or NotResult. One section's step rows
    hold its value twice."""
    rows, kept = [], []
    for number, line in enumerate(lines_of(
            io.BufferedReader(io.BytesIO(stream)) if isinstance(stream, bytes) else stream), 1):
        repeats, values = values_of(line, number)
        size = repeats + values.size
        if size == 0:
            raise NotResult("line %d is empty" % number)
        first = rows[0].size if rows else size
        expected = 2 if first == 1 else first
        if rows and size != expected:
            raise NotResult("line %d has %s, %d expected"
                            % (number, plural(size, "value"), expected))
        if rows and first == 1:
            one, two = split(line)
            if one != two:
                raise NotResult("line %d has two values, %s and %s, for one section"
                                % (number, quoted(one), quoted(two)))
            repeats, values = 0, values[:1]
        rows.append(Row(values, rows[0].base if rows else float(values[0]), repeats))
        kept += [line] if keep_lines else []
    return SimpleNamespace(rows=rows, sections=rows[0].size, lines=kept, t1=rows[0].base,
                           t2=float(rows[0].dense(rows[0].size - 1)[0]),
                           left_out=sum(np.count_nonzero(~np.isfinite(r.values)) for r in rows))
