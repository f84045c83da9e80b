"""The exact solution of the heat equation that the scheme approximates,
and --exact-table, which prints it beside every value of a file."""
import collections
import math
import os
from concurrent.futures import ThreadPoolExecutor

import numpy as np

from .reading import fields

# The scheme's coefficient is COEFFICIENT * S * S; above 0.5 it is unstable.
COEFFICIENT = 0.00064
# The series is summed until its terms fall below this.
SERIES_FLOOR = 1e-17
ONE_SECTION = "one section has no exact solution"
ENDLESS = "the ends of the first row are not finite, so there is no exact solution"


def coefficient(sections):
    return COEFFICIENT * sections * sections


def no_exact_reason(result):
    """Why a Result has no exact solution, or None."""
    if result.sections < 2:
        return ONE_SECTION
    if not (math.isfinite(result.t1) and math.isfinite(result.t2)):
        return ENDLESS
    return None


def series(step, sections):
    """The coefficients 2 (-1)^n / (n pi) exp(-a (n pi / L)^2 t) at t = step,
    n = 1, 2, ..., up to the first that falls below SERIES_FLOOR."""
    n = np.arange(1, 10001, dtype=float)
    decay = coefficient(sections) * (math.pi / (sections - 1)) ** 2 * step
    terms = np.where(n % 2 == 1, -2.0, 2.0) / (n * math.pi) * np.exp(-decay * n * n)
    below = np.flatnonzero(np.abs(terms) < SERIES_FLOOR)
    return terms[: below[0] + 1] if below.size else terms


def fractions(x, sections, steps):
    """w(x, t), the exact solution's fraction of the way from T1 to T2, at
    the sections x and each of the steps: an array with a row for each
    step. The rod runs from x = 0 at section 0 to x = L = S - 1 at the last
    section, its ends held at 0 and 1, with u_t = a u_xx for the scheme's
    a = 0.00064 S^2, one unit of length a section and of time a step; it
    starts at 0 but for 1 at x = L, which is w at t = 0. After,

        w = x / L + sum over n >= 1 of 2 (-1)^n / (n pi) sin(n pi x / L)
                                       exp(-a (n pi / L)^2 t),

    kept between 0 and 1, which rounding in the sum could leave. The sines
    come from Reinsch's form of the recurrence sin((n+1) phi) = 2 cos(phi)
    sin(n phi) - sin((n-1) phi), which keeps its accuracy for the small
    angles near the ends, where cos(phi) itself is too close to 1."""
    x = np.asarray(x, dtype=float)
    length = sections - 1
    w = np.empty((len(steps), x.size))
    coefficients = [series(step, sections) if step else None for step in steps]
    terms = max([c.size for c in coefficients if c is not None], default=0)
    for start in range(0, x.size, 1 << 13):
        part = x[start:start + (1 << 13)]
        phi = part * (math.pi / length)
        sine = np.sin(phi)
        change = sine.copy()
        versine = -4.0 * np.sin(phi / 2) ** 2
        sums = np.zeros((len(steps), part.size))
        product = np.empty_like(sine)
        for n in range(terms):
            for row, c in enumerate(coefficients):
                if c is not None and n < c.size:
                    sums[row] += np.multiply(c[n], sine, out=product)
            change += np.multiply(versine, sine, out=product)
            sine += change
        w[:, start:start + part.size] = part / length + sums
    for row, step in enumerate(steps):
        w[row] = np.clip(w[row], 0.0, 1.0) if step else (x >= length)
        w[row][x == 0], w[row][x == length] = 0.0, 1.0
    return w


def temperatures(w, t1, t2):
    """The temperature a fraction w of the way from T1 to T2: T1 and T2
    themselves at the ends, and weighted when T2 - T1 overflows."""
    span = t2 - t1
    if not math.isfinite(span):
        return t1 * (1 - w) + t2 * w
    u = w * span + t1
    u[w == 1] = t2
    return u


# --- --exact-table -----------------------------------------------------------

_WORD = np.uint64


def _pair(num, den):
    """num / den as the double nearest it and the double nearest the rest."""
    high = num / den
    a, b = high.as_integer_ratio()
    return high, (num * b - a * den) / (den * b)


# For each decimal exponent k of a double, -324 to 308, 10^(16 - k) as a
# double-double: for magnitudes from 2^-800 to 2^800, then for those
# below and above, scaled by 2^-800 and 2^800 to go with the magnitudes
# scaled the other way, exactly, so that no product leaves the doubles.
_SCALE = 800
_K = range(-324, 309)
_TENS = np.array([
    [_pair(10 ** max(0, 16 - k), 10 ** max(0, k - 16)) if k >= -290 else (0.0, 0.0)
     for k in _K],
    [_pair(10 ** max(0, 16 - k), 10 ** max(0, k - 16) << _SCALE) if k <= -200 else (0.0, 0.0)
     for k in _K],
    [_pair(10 ** max(0, 16 - k) << _SCALE, 10 ** max(0, k - 16)) if k >= 200 else (0.0, 0.0)
     for k in _K]]).reshape(-1, 2).T.copy()
_POWERS = np.array([10 ** max(0, k) / 10 ** max(0, -k) for k in _K] + [math.inf])


def _layout(k):
    """How the 17 digits (byte i of X digit i) are laid out for exponent k,
    as words of bytes 0 to 23, the sign's byte 0: the digits kept before the
    point, mask 0 to 2; the point or the "0.000" before the digits, 3 to 5,
    written where digits follow it; the shift of the rest; the exponent."""
    if -4 <= k < 0:
        before, shift, point = 0, 2 - k, b"0." + b"0" * (-k - 1)
    else:
        before, shift, point = (k + 1 if 0 <= k < 17 else 1), 2, b"."
    kept = (1 << 8 * before) - 1
    point = int.from_bytes(bytes(1 + before) + point, "little")
    exponent = b"" if -4 <= k < 17 else b"e%+03d" % k
    exponent = int.from_bytes(bytes(19) + exponent, "little")
    return [(word >> 64 * i) & (2 ** 64 - 1) for word in (kept, point) for i in range(3)] + [
        8 * shift, exponent >> 128]


_LAYOUT = np.array([_layout(k) for k in _K], dtype=_WORD).T.copy()
# "%04d" of 0 to 9999 as four bytes of a word, low and high; the bytes up
# to the last digit that is not 0.
_DIGITS = np.array([int.from_bytes(b"%04d" % g, "little") for g in range(10000)], dtype=_WORD)
_DIGITS_HIGH = _DIGITS << _WORD(32)
_KEPT = np.array([(1 << 8 * len((b"%04d" % g).rstrip(b"0"))) - 1 for g in range(10000)],
                 dtype=_WORD)
_KEPT_HIGH = (_KEPT << _WORD(32)) | _WORD(2 ** 32 - 1)
_ENDS_IN_0 = np.arange(10000) % 10 == 0


def _split(v):
    c = 134217729.0 * v
    high = c - (c - v)
    return high, v - high


def _digits(magnitude, row):
    """magnitude * 10^(16 - k), exact as a double-double and rounded to the
    integer nearest, and whether it lies so near a tie that Python decides."""
    high, low = _TENS[0, row], _TENS[1, row]
    product = magnitude * high
    mh, ml = _split(magnitude)
    ph, pl = _split(high)
    error = ((mh * ph - product) + mh * pl + ml * ph) + ml * pl + magnitude * low
    rest = np.rint(error)
    tie = np.abs(np.abs(error - rest) - 0.5) < 1e-3
    return product.astype(np.int64) + rest.astype(np.int64), tie


def _words(values):
    """The values as "%.17g" writes them, in three rows of words: byte 0
    "-" or zero, the text from byte 1, zero bytes between and after (the
    digits %g drops are zero bytes before the exponent). Exact, by the
    double-double product with a power of ten; the values near a tie, inf
    and nan by Python."""
    count = values.size
    magnitude = np.abs(values)
    special = ~np.isfinite(values) | (values == 0)
    if special.any():
        magnitude = np.where(special, 1.0, magnitude)
    with np.errstate(all="ignore"):
        scaled, column = magnitude, np.zeros(count, dtype=np.int64)
        binary = (magnitude.view(np.int64) >> 52) - 1023
        far = np.flatnonzero((magnitude < 2.0 ** -_SCALE) | (magnitude > 2.0 ** _SCALE))
        if far.size:
            small = magnitude[far] < 1
            scaled = magnitude.copy()
            scaled[far] *= np.where(small, 2.0 ** _SCALE, 2.0 ** -_SCALE)
            column[far] = np.where(small, 1, 2) * len(_K)
            binary[far] = (scaled[far].view(np.int64) >> 52) - 1023 - _SCALE * (
                2 * small - 1)
        row = np.clip(np.floor(binary * math.log10(2)).astype(np.int64), -324, 307) + 324
        row += magnitude >= _POWERS[row + 1]
        n, tie = _digits(scaled, row + column)
        # The guess misses by one beside a power of ten: an exponent one
        # less is right where it leaves 17 digits, one more where n has 18.
        for wrong, change in ((np.flatnonzero(n <= 10 ** 16), -1),
                              (np.flatnonzero(n >= 10 ** 17), 1)):
            again, near = _digits(scaled[wrong], row[wrong] + change + column[wrong])
            fits = again < 10 ** 17
            wrong = wrong[fits]
            n[wrong], tie[wrong], row[wrong] = again[fits], near[fits], row[wrong] + change
    high = n // 10 ** 8
    low = n - high * 10 ** 8
    first = high // 10 ** 8
    high -= first * 10 ** 8
    groups = [high // 10000, None, low // 10000, None]
    groups[1], groups[3] = high - groups[0] * 10000, low - groups[2] * 10000
    h = _DIGITS[groups[0]] | _DIGITS_HIGH[groups[1]]
    lo = _DIGITS[groups[2]] | _DIGITS_HIGH[groups[3]]
    # X, the 17 digits as bytes 0 to 16 of three words, and without the
    # zeros that end them.
    x = [(first + 48).astype(_WORD) | h << _WORD(8), h >> _WORD(56) | lo << _WORD(8),
         lo >> _WORD(56)]
    stripped = list(x)
    ends = np.flatnonzero(_ENDS_IN_0[groups[3]])
    if ends.size:
        g = [part[ends] for part in groups]
        lo = lo[ends] & np.where(g[3] != 0, _KEPT_HIGH[g[3]], _KEPT[g[2]])
        h = h[ends] & np.where(low[ends] != 0, _WORD(2 ** 64 - 1),
                               np.where(g[1] != 0, _KEPT_HIGH[g[1]], _KEPT[g[0]]))
        stripped = [part.copy() for part in x]
        stripped[0][ends] = (first[ends] + 48).astype(_WORD) | h << _WORD(8)
        stripped[1][ends] = h >> _WORD(56) | lo << _WORD(8)
        stripped[2][ends] = lo >> _WORD(56)
    layout = [table[row] for table in _LAYOUT]
    before = [x[i] & layout[i] for i in range(3)]
    after = [stripped[i] ^ (stripped[i] & layout[i]) for i in range(3)]
    shift = layout[6]
    back = _WORD(64) - shift
    point = ((after[0] | after[1] | after[2]) != 0).astype(_WORD)
    eight, fifty_six = _WORD(8), _WORD(56)
    out = np.empty((3, count), dtype=_WORD)
    out[0] = (before[0] << eight | after[0] << shift | layout[3] * point
                 | np.signbit(values).astype(_WORD) * _WORD(45))
    out[1] = (before[1] << eight | before[0] >> fifty_six | after[1] << shift
                 | after[0] >> back | layout[4] * point)
    out[2] = (before[2] << eight | before[1] >> fifty_six | after[2] << shift
                 | after[1] >> back | layout[5] * point | layout[7])
    zero = np.flatnonzero(values == 0)
    out[:, zero] = 0
    out[0, zero] = _WORD(48 << 8) | np.signbit(values[zero]).astype(_WORD) * _WORD(45)
    for place in np.flatnonzero(tie | ~np.isfinite(values)):
        text = b"%.17g" % values[place]
        text = (text if text.startswith(b"-") else b"\0" + text).ljust(24, b"\0")
        out[:, place] = np.frombuffer(text, dtype=_WORD)
    return out


def g17(values):
    """The values as "%.17g" writes them, as rows of 24 bytes padded with
    zero bytes, the sign ("-" or zero) in column 0."""
    return _words(np.asarray(values, dtype=float)).T.copy().view(np.uint8)


def _texts(numbers):
    """_words of each run of equal magnitudes once, the signs put back."""
    bits = np.abs(numbers).view(np.int64)
    heads = np.flatnonzero(np.concatenate([[True], bits[1:] != bits[:-1]]))[:bits.size]
    magnitudes = bits[heads].view(np.float64)
    # A piece at a time, small enough for its many steps to stay in cache.
    words = np.concatenate([_words(magnitudes[at:at + (1 << 14)])
                            for at in range(0, magnitudes.size, 1 << 14)] or [_words(magnitudes)],
                           axis=1)
    if heads.size < bits.size:
        words = np.repeat(words, np.diff(np.append(heads, bits.size)), axis=1)
    words[0] |= (np.signbit(numbers) & ~np.isnan(numbers)).astype(_WORD) * _WORD(45)
    return words


# The sections put together at a time.
BLOCK = 1 << 15
# Bytes 0 to n - 1 of a word; a space at byte n - 1.
_MASKS = np.array([(1 << 8 * n) - 1 for n in range(9)], dtype=_WORD)
_SPACES = np.array([0] + [32 << 8 * n for n in range(8)] + [0], dtype=_WORD)


def _lines(step, start, stop, result, exact, index, line):
    """The lines of one step, sections start to stop, as bytes: rows of
    words whose zero bytes are dropped. The step in bytes 0 to 2, the
    section in 3 to 10, the value as the file has it from 12 and a space,
    the exact solution and then the difference, with a space and a line
    feed, in words of their own."""
    starts, ends, at = line
    n = stop - start
    values, u = result.rows[step].dense(start, stop), exact[step, start:stop]
    with np.errstate(over="ignore", invalid="ignore"):
        difference = np.where(np.isfinite(values), values - u, 0.0)
    width = ends[start:stop] - starts[start:stop]
    # The value and a space after it, from byte 12.
    value = [at[starts[start:stop] + word] & _MASKS[np.clip(width - word, 0, 8)]
             | _SPACES[np.clip(width - word + 1, 0, 9)]
             for word in range(0, int(width.max()) + 1, 8)]
    head = 2 + len(value)
    rows = np.empty((n, head + 7), dtype=_WORD)
    number = index[start:stop]
    rows[:, 0] = int.from_bytes(b"%d " % step, "little") | number << _WORD(24)
    rows[:, 1] = number >> _WORD(40) | _WORD(32 << 24) | value[0] << _WORD(32)
    for word in range(1, len(value)):
        rows[:, 1 + word] = value[word - 1] >> _WORD(32) | value[word] << _WORD(32)
    rows[:, head - 1] = value[-1] >> _WORD(32)
    u_text = _texts(u)
    rows[:, head:head + 3] = u_text.T
    # Where the value is 0, the difference is -u: u's text with a sign, as
    # in every section a long run has not reached.
    same = np.abs(difference) == np.abs(u)
    d = u_text.copy()
    d[0] &= ~_WORD(255)
    d[0] |= (np.signbit(difference) & ~np.isnan(difference)).astype(_WORD) * _WORD(45)
    d[:, ~same] = _texts(difference[~same])
    out = ~np.isfinite(values)
    d[:, out] = 0
    d[0, out] = 45
    eight, fifty_six = _WORD(8), _WORD(56)
    rows[:, head + 3] = d[0] << eight | _WORD(32)
    rows[:, head + 4] = d[1] << eight | d[0] >> fifty_six
    rows[:, head + 5] = d[2] << eight | d[1] >> fifty_six
    rows[:, head + 6] = d[2] >> fifty_six | _WORD(10 << 56)
    text = rows.view(np.uint8)
    return text[text != 0].tobytes()


def _workers():
    """The threads the table is made by: numpy lets go of Python's lock
    while it works on arrays, so each core the tool may run on helps."""
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return max(1, min(4, cores or 1))


def exact_table(result, write):
    """Writes, with write(bytes), the lines of --exact-table: for every
    value of the file the step, the section, the value as the file has it,
    the exact solution there and the value minus it, to 17 significant
    digits ("-" for a value left out, inf or -inf beyond the range of
    doubles). The exact solution is found first, and the lines are then
    put together a block of sections at a time, a few blocks ahead of the
    one written."""
    sections = result.sections
    steps = list(range(len(result.rows)))
    exact = np.empty((len(steps), sections))
    block = BLOCK
    blocks = range(0, sections, block)
    # The sections' numbers, without leading zeros.
    index = np.arange(sections)
    digits = 1 + sum((index >= 10 ** p).astype(np.int64) for p in range(1, 8))
    index = (_DIGITS[index // 10000 % 10000] | _DIGITS_HIGH[index % 10000]) & ~_MASKS[8 - digits]

    def solve(start):
        x = np.arange(start, min(sections, start + block))
        exact[:, start:start + x.size] = temperatures(
            fractions(x, sections, steps), result.t1, result.t2)

    def line(step):
        """A line's fields, and its bytes as words at any byte, to read
        each field whole."""
        starts, ends = fields(result.lines[step])
        padded = np.frombuffer(result.lines[step] + bytes(int((ends - starts).max()) + 8),
                               dtype=np.uint8)
        return starts, ends, np.ndarray((padded.size - 7,), dtype=_WORD, buffer=padded,
                                        strides=(1,))

    workers = _workers()
    pool, ahead = ThreadPoolExecutor(workers), collections.deque()
    try:
        list(pool.map(solve, blocks))
        for step in steps:
            fields_of = line(step)
            for start in blocks:
                ahead.append(pool.submit(_lines, step, start, min(sections, start + block),
                                         result, exact, index, fields_of))
                if len(ahead) > workers:
                    write(ahead.popleft().result())
        while ahead:
            write(ahead.popleft().result())
    finally:
        for job in ahead:
            job.cancel()
        pool.shutdown(wait=False)
