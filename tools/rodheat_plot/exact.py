"""The exact solution of the heat equation that the scheme approximates,
and --exact-table, which prints it beside every value of a file."""
import math
from fractions import Fraction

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
        for n in range(terms):
            for row, c in enumerate(coefficients):
                if c is not None and n < c.size:
                    sums[row] += c[n] * sine
            change += versine * sine
            sine = sine + change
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

# Tens to the power m, m = -300 ... 300, as a double and the remainder.
_POWERS = range(-300, 301)
_TEN_HIGH = np.array([float(Fraction(10) ** m) for m in _POWERS])
_TEN_LOW = np.array([float(Fraction(10) ** m - Fraction(float(Fraction(10) ** m)))
                     for m in _POWERS])
# "%04d" of 0 to 9999 as four bytes in a word, and "e%+03d" of the
# exponents -270 to 290 in eight bytes (none where %g writes no exponent).
_DIGITS4 = np.array([int.from_bytes(b"%04d" % k, "little") for k in range(10000)],
                    dtype=np.uint32)
_EXPONENTS = np.array([0 if -4 <= k < 17 else int.from_bytes(b"e%+03d" % k, "little")
                       for k in range(-270, 291)], dtype=np.uint64)


def _split(v):
    c = 134217729.0 * v
    high = c - (c - v)
    return high, v - high


def _digits(magnitude, k):
    """magnitude * 10^(16 - k), exact as a double-double, rounded to the
    integer nearest, with whether a tie or anything out of its range
    leaves it to Python."""
    high, low = _TEN_HIGH[16 - k + 300], _TEN_LOW[16 - k + 300]
    product = magnitude * high
    mh, ml = _split(magnitude)
    ph, pl = _split(high)
    error = ((mh * ph - product) + mh * pl + ml * ph) + ml * pl + magnitude * low
    rest = np.rint(error)
    tie = np.abs(np.abs(error - rest) - 0.5) < 1e-3
    return product.astype(np.int64) + rest.astype(np.int64), tie


def g17(values):
    """The values as "%.17g" writes them, as rows of bytes padded with
    zero bytes: exactly, from the double-double product with a power of
    ten; the few values near a tie, or beyond 1e-270 to 1e290, by Python."""
    magnitude = np.abs(values)
    fast = (magnitude >= 1e-270) & (magnitude <= 1e290)
    magnitude = np.where(fast, magnitude, 1.0)
    k = np.floor(np.log10(magnitude)).astype(int)
    n, tie = _digits(magnitude, k)
    # The logarithm may miss by one next to a power of ten.
    wrong = np.flatnonzero((n >= 10 ** 17) | (n < 10 ** 16))
    k[wrong] += np.where(n[wrong] >= 10 ** 17, 1, -1)
    n[wrong], tie[wrong] = _digits(magnitude[wrong], k[wrong])
    fast &= ~tie & (n >= 10 ** 16) & (n <= 10 ** 17)
    k[n == 10 ** 17] += 1
    n[n == 10 ** 17] = 10 ** 16
    k = np.clip(k, -270, 290)
    # The 17 digits at bytes 7 to 23 of 32, zeros around them to shift in.
    high, low = (part.astype(np.int32) for part in np.divmod(n, 10 ** 8))
    words = np.zeros((n.size, 8), dtype=np.uint32)
    words[:, 1] = (high // 10 ** 8 + 48).astype(np.uint32) << 24
    for column, part in enumerate((high // 10000 % 10000, high % 10000, low // 10000,
                                   low % 10000)):
        words[:, 2 + column] = _DIGITS4[part]
    digits = words.view(np.uint8)
    kept = 17 - np.argmax(digits[:, 23:6:-1] != 48, axis=1)
    # Plain from 1e-4 to below 1e17, else a digit, a point and the rest:
    # the point after digit `point`, or "0." and zeros before them all.
    plain = (k >= -4) & (k < 17)
    point = np.where(plain & (k >= 0), k + 1, 1)
    # The zeros %g drops, after the point, as zero bytes a word at a time.
    digits_kept = np.maximum(kept, point)
    for column in range(4):
        bytes_kept = np.clip(digits_kept - 1 - 4 * column, 0, 4).astype(np.uint64)
        words[:, 2 + column] &= ((np.uint64(1) << 8 * bytes_kept) - 1).astype(np.uint32)
    c = np.arange(22)[None, :]
    if point.size and (point == point[0]).all():
        p = int(point[0])
        text = np.concatenate([digits[:, 7:7 + p], np.zeros((n.size, 1), np.uint8),
                               digits[:, 7 + p:28]], axis=1)
        text[:, p] = np.where(kept > p, 46, 0)
    else:
        text = np.where(c < point[:, None], digits[:, 7:29], digits[:, 6:28])
        text[c == point[:, None]] = np.where(kept > point, 46, 0)
    small = np.flatnonzero(plain & (k < 0))
    lead = 1 - k[small, None]
    zeros = np.where(c == 1, 46, 48)
    for shift in range(2, 6):
        text[small] = np.where(lead != shift, text[small],
                               np.where(c < shift, zeros, digits[small, 7 - shift:29 - shift]))
    out = np.zeros((n.size, 24), dtype=np.uint8)
    out[:, 0] = np.where(values < 0, 45, 0)
    out[:, 1:23] = text
    exponent = np.flatnonzero(~plain)
    out[exponent, 19:24] = _EXPONENTS[k[exponent] + 270, None].view(np.uint8)[:, :5]
    # Column 0 is the sign, for every value.
    zero = values == 0
    out[zero] = 0
    out[zero, 0] = np.where(np.signbit(values[zero]), 45, 0)
    out[zero, 1] = 48
    for place in np.flatnonzero(~fast & ~zero):
        text = b"%.17g" % values[place]
        out[place] = 0
        out[place, 0] = 45 if text.startswith(b"-") else 0
        text = text.lstrip(b"-")
        out[place, 1:1 + len(text)] = np.frombuffer(text, dtype=np.uint8)
    return out


def _integers(values):
    """Whole numbers below 10^8 as rows of bytes, without leading zeros."""
    digits = _DIGITS4[np.stack([values // 10000 % 10000, values % 10000], axis=1)]
    digits = digits.view(np.uint8).copy()
    length = 1 + sum((values >= 10 ** p).astype(int) for p in range(1, 8))
    digits[np.arange(8)[None, :] < 8 - length[:, None]] = 0
    return digits


def _gathered(line, starts, ends):
    """A line's fields as rows of bytes, padded with zero bytes."""
    width = int((ends - starts).max())
    padded = np.frombuffer(line + bytes(width), dtype=np.uint8)
    places = starts[:, None] + np.arange(width)[None, :]
    return np.where(places < ends[:, None], padded[places], 0).astype(np.uint8)


def exact_table(result, write):
    """Writes, with write(bytes), the lines of --exact-table: for every
    value of the file the step, the section, the value as the file has it,
    the exact solution there and the value minus it, to 17 significant
    digits ("-" for a value left out, inf or -inf beyond the range of
    doubles). The lines are put together as rows of bytes a block of
    sections at a time, whose zero bytes are then dropped."""
    sections = result.sections
    steps = list(range(len(result.rows)))
    exact = np.empty((len(steps), sections))
    block = 1 << 16
    for start in range(0, sections, block):
        x = np.arange(start, min(sections, start + block))
        exact[:, start:start + x.size] = temperatures(
            fractions(x, sections, steps), result.t1, result.t2)
    indices = _integers(np.arange(sections))

    def texts(numbers):
        """g17 of each run of equal magnitudes once, the signs put back."""
        bits = np.abs(numbers).view(np.int64)
        heads = np.flatnonzero(np.concatenate([[True], bits[1:] != bits[:-1]]))[:bits.size]
        out = np.repeat(g17(bits[heads].view(np.float64)), np.diff(np.append(heads, bits.size)),
                        axis=0)
        out[:, 0] = np.where(np.signbit(numbers) & ~np.isnan(numbers), 45, 0)
        return out

    for step in steps:
        row, line = result.rows[step], result.lines[step]
        starts, ends = fields(line)
        head = np.frombuffer(b"%d " % step, dtype=np.uint8)
        for start in range(0, sections, block):
            stop = min(sections, start + block)
            values, u = row.dense(start, stop), exact[step, start:stop]
            with np.errstate(over="ignore", invalid="ignore"):
                difference = np.where(np.isfinite(values), values - u, 0.0)
            exact_text, n = texts(u), stop - start
            # Where the value is 0, the difference is -u: u's text with a
            # sign, as in every section a long run has not reached.
            same = np.abs(difference) == np.abs(u)
            text = exact_text.copy()
            text[:, 0] = np.where(np.signbit(difference) & ~np.isnan(difference), 45, 0)
            text[~same] = texts(difference[~same])
            difference = text
            difference[~np.isfinite(values)] = 0
            difference[~np.isfinite(values), 0] = ord("-")
            parts = [np.broadcast_to(head, (n, head.size)), indices[start:stop],
                     np.full((n, 1), 32, np.uint8),
                     _gathered(line, starts[start:stop], ends[start:stop]),
                     np.full((n, 1), 32, np.uint8), exact_text, np.full((n, 1), 32, np.uint8),
                     difference, np.full((n, 1), 10, np.uint8)]
            text = np.concatenate(parts, axis=1).ravel()
            write(text[text != 0].tobytes())
