"""The exact solution of the heat equation that the scheme approximates,
and --exact-table, which prints it beside every value of a file.

numpy does only arithmetic here, which rounds the same whatever SIMD code
it picks for the processor, and so does exp below; erf (below 1) and
erfcx are scipy's own polynomials. The C library's exp, which scipy's erfc
calls, picks its code by the processor too, and is left out."""
import itertools
import math

import numpy as np
from scipy.special import erf, erfcx

# The scheme's coefficient is COEFFICIENT * S * S; above 0.5 it is unstable.
COEFFICIENT = 0.00064
ONE_SECTION = "one section has no exact solution"
ENDLESS = "the ends of the first row are not finite, so there is no exact solution"
# Terms of the power series near the first end (see _near_first_end).
TERMS = 12
# The sections the exact solution is found for at a time, and those of the
# table's lines put together at a time.
PIECE, BLOCK = 1 << 14, 1 << 16
EPSILON = 2.0 ** -53
# ln 2 in two parts, the first with 32 bits, so that k ln 2 is exact in it.
LN2_HIGH, LN2_LOW = 6.93147180369123816490e-01, 1.90821492927058770002e-10


def coefficient(sections):
    return COEFFICIENT * sections * sections


def no_exact_reason(result):
    """Why a Result has no exact solution, or None."""
    if result.sections < 2:
        return ONE_SECTION
    return None if math.isfinite(result.t1) and math.isfinite(result.t2) else ENDLESS


def _exp(x):
    """exp(x), within about an ulp, in arithmetic alone: x - k ln 2 for the
    integer k nearest x / ln 2, at most ln 2 / 2, by its Taylor series to
    the 14th power (under 1e-17 left), times 2^k."""
    k = np.rint(np.asarray(x) * (1 / math.log(2)))
    r = (x - k * LN2_HIGH) - k * LN2_LOW
    total = np.full_like(r, 1 / math.factorial(14))
    for n in range(13, -1, -1):
        total = total * r + 1 / math.factorial(n)
    return np.ldexp(total, np.clip(k, -1100, 1100).astype(np.int32))


def erfc(y):
    """erfc(y) for y >= 0: exp(-y^2) erfcx(y), with y^2 split exactly into
    a double and the rest (Dekker's product), for exp(-y^2) to an ulp."""
    square = y * y
    split = 134217729.0 * y
    high = split - (split - y)
    low = y - high
    rest = ((high * high - square) + 2.0 * high * low) + low * low
    return _exp(-square) * (1.0 - rest) * erfcx(y)


def _near_first_end(xi, m):
    """erfc(m - xi) - erfc(m + xi) for 0 <= 4 m xi < 2, without the
    cancellation of the two: it is (4 / sqrt(pi)) exp(-m^2) times the
    integral from 0 to xi of exp(-v^2) cosh(2 m v), whose power series
    sum_k p_k v^2k has p_k = sum over i + j = k of (2m)^2i (-1)^j /
    ((2i)! j!). Its terms fall faster than 1 / (2k)! there, where
    2 m xi < 1, so that TERMS of them leave less than 1e-20."""
    powers, q = [1.0], []
    for k in range(TERMS):
        p = sum(powers[i] / math.factorial(2 * i) * (-1) ** (k - i) / math.factorial(k - i)
                for i in range(k + 1))
        q.append(p / (2 * k + 1))
        powers.append(powers[-1] * 4.0 * m * m)
    z, total = xi * xi, np.full_like(xi, q[-1])
    for coefficient_k in reversed(q[:-1]):
        total = total * z + coefficient_k
    return (4.0 / math.sqrt(math.pi) * float(_exp(-m * m))) * (total * xi)


def _fraction(x, length, step):
    """w, the exact solution's fraction of the way from T1 to T2 at the
    sections x and time step, and 1 - w, each to its own relative accuracy,
    and a bound on that.

    The rod runs from x = 0 to x = L (one unit a section), its ends held
    at 0 and 1, with u_t = a u_xx for the scheme's a and one unit of time a
    step; it starts at 0 but for 1 at x = L, which is w at t = 0. After,
    by the method of images, with s = 2 sqrt(a t),

        w = sum over n >= 0 of erfc(((2n+1) L - x) / s) - erfc(((2n+1) L + x) / s).

    At the scheme's a, a t / L^2 = 0.00064 t (S / L)^2 <= 0.0256 for the
    steps 0 to 10, so L / s >= 3.1 and the term n = 1 is under
    exp(-4 (L / s)^2) < 1e-16 of the first: the first alone is kept.
    Near x = 0 its two erfc nearly cancel, and a power series stands in."""
    if step == 0:
        w = (x >= length).astype(float)
        return w, 1.0 - w, np.zeros_like(w)
    s = math.sqrt(4.0 * COEFFICIENT * (length + 1) ** 2 * step)
    m, xi = length / s, x / s
    a, b = (length - x) / s, (length + x) / s
    near = 4.0 * m * xi < 2.0
    w = erfc(a) - erfc(b)
    w[near] = _near_first_end(xi[near], m)
    rest = 1.0 - w
    # Near the last end 1 - w is small, and is erf(a) + erfc(b).
    hot = w > 0.5
    rest[hot] = erf(a[hot]) + erfc(b[hot])
    # Bounds on the relative errors of both: erfc(a) rounds a^2 before
    # exp(-a^2), and so does the series m^2; a few roundings more.
    error = EPSILON * (16.0 + 8.0 * a * a)
    ends = (x == 0) | (x == length)
    w[ends], rest[ends], error[ends] = x[ends] == length, x[ends] == 0, 0.0
    return w, rest, error


def solution(x, sections, steps, t1, t2, bounds=None):
    """The exact temperatures at the sections x, a row for each of the
    steps: T1 + (T2 - T1) w from the first end, T2 - (T2 - T1) (1 - w) from
    the last, so that the small part of each is exact to its own digits;
    weighted when T2 - T1 overflows. T1 and T2 themselves at the ends.
    Given a list as bounds, adds to it for each step a bound on the error of
    each temperature: large beside 0, where T1 and T2 of either sign cancel."""
    x = np.asarray(x, dtype=float)
    u, bound = np.empty((len(steps), x.size)), np.empty((len(steps), x.size))
    span = t2 - t1
    # A piece of the sections at a time, for the many arrays on the way.
    for (row, step), start in itertools.product(enumerate(steps), range(0, x.size, PIECE)):
        w, rest, error = _fraction(x[start:start + PIECE], sections - 1, step)
        if math.isfinite(span):
            first = w <= 0.5
            near, far = np.where(first, t1, t2), np.where(first, span * w, -span * rest)
            size = np.abs(far)
        else:
            near, far = t1 * rest, t2 * w
            size = np.abs(near) + np.abs(far)
        u[row, start:start + w.size] = part = near + far
        bound[row, start:start + w.size] = (error + 2 * EPSILON) * size + EPSILON * np.abs(part)
    if bounds is not None:
        bounds.extend(bound)
    return u


def rounded(number, error, allowed):
    """number as "%.17g" writes it where its error is within allowed, and
    else to the digits its error leaves right: to the last place that is a
    thousand times the error or more, as in "1e+299" or "0e-15" where it
    is that place itself."""
    if not error > allowed:
        return b"%.17g" % number
    # Decimal exponents from Python's own digits, the same everywhere.
    mantissa, exponent = (b"%.16e" % (1000 * error)).split(b"e")
    place = int(exponent) + (float(mantissa) > 1)
    digits = int((b"%.16e" % number).split(b"e")[1]) - place + 1 if number else 0
    if digits > 0:
        return b"%.*g" % (min(digits, 17), number)
    return b"%de%+03d" % (round(number / 10.0 ** place), place)


def block_lines(step, start, texts, u, error, values):
    """The table's lines of the sections from start on: the step, the
    section, the value's text, the exact value u (its error within error),
    and the value minus u, "-" for inf and nan."""
    with np.errstate(over="ignore", invalid="ignore"):
        difference = values - u
        # Each to 1e-12 of itself, with a margin; a difference also to 4
        # units in the last place of the larger of value and exact value.
        loose = error > 5e-13 * np.abs(u)
        difference_error = error + EPSILON * np.abs(difference)
        difference_allowed = 5e-13 * np.abs(difference) + 4 * EPSILON * np.maximum(
            np.abs(values), np.abs(u))
        loose |= ~np.isfinite(values) | ((difference_error > difference_allowed)
                                         & np.isfinite(difference))
    form = b"%d %%d %%s %%.17g %%.17g\n" % step
    lines = list(map(form.__mod__, zip(range(start, start + u.size), texts, u.tolist(),
                                       difference.tolist())))
    for at in np.flatnonzero(loose).tolist():
        exact = rounded(u[at], error[at], 5e-13 * abs(u[at]))
        lines[at] = b"%d %d %s %s %s\n" % (step, start + at, texts[at], exact, rounded(
            difference[at], difference_error[at], difference_allowed[at])
            if math.isfinite(values[at]) else b"-")
    return b"".join(lines)


def exact_table(result, write):
    """Writes, with write(bytes), the lines of --exact-table, a block of
    sections at a time."""
    sections = result.sections
    for step, line in enumerate(result.lines):
        texts = line.split()
        for start in range(0, sections, BLOCK):
            stop = min(sections, start + BLOCK)
            bounds = []
            u = solution(np.arange(start, stop), sections, [step], result.t1, result.t2,
                         bounds)[0]
            write(block_lines(step, start, texts[start:stop], u, bounds[0],
                              result.rows[step].dense(start, stop)))
