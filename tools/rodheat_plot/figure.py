"""The picture of a Result: what it shows is decided by make_plan(), from
each row's departure from the first end's temperature, and drawn by
figure(); animate() draws the same figure one step at a time."""
import math
from decimal import Decimal

import numpy as np

from .exact import coefficient, fractions, no_exact_reason, temperatures
from .reading import plural

# More sections shown than this are thinned into THIN_COLUMNS columns, each
# drawn by its lowest and highest value: more columns than the plot has
# pixels, so no spike is lost.
THIN_ABOVE, THIN_COLUMNS = 2000, 1000
# The values carry markers when no more sections than this are shown.
MARKERS_UP_TO = 200
NO_EXACT_KEY = {
    "one section has no exact solution":
        "(no exact solution:\none section has\nno rod between\nthe ends)",
    "the ends of the first row are not finite, so there is no exact solution":
        "(no exact solution:\nthe first row's ends\nare not finite)",
}


class NothingToDraw(Exception):
    """A file whose values are all inf or nan."""


def floor10(magnitude):
    """The largest e with 10^e <= magnitude, for a finite magnitude > 0."""
    return Decimal(magnitude).adjusted()


def styled(value, digits=6, e10=0):
    """value times 10^e10 in the one style of every number the picture
    shows: `digits` significant digits without trailing zeros, plainly from
    0.0001 to below one million, otherwise as in 2.73e20 or 1e-7."""
    if value == 0 or not math.isfinite(value):
        return {0: "0"}.get(value, "nan" if value != value else "%sinf" % "-"[value > 0:])
    mantissa, exponent = ("%.*e" % (digits - 1, abs(value))).split("e")
    mantissa = mantissa.rstrip("0").rstrip(".") if "." in mantissa else mantissa
    power, sign = int(exponent) + e10, "-" if value < 0 else ""
    if -4 <= power < 6:
        return sign + format(Decimal(mantissa).scaleb(power), "f")
    return "%s%se%d" % (sign, mantissa, power)


def scaled(values, e10):
    """values / 10^e10, in two steps so that no factor leaves the doubles."""
    half = -e10 // 2
    with np.errstate(over="ignore", invalid="ignore"):
        return values * 10.0 ** half * 10.0 ** (-e10 - half)


def thin(x, y, bucket):
    """A curve through y at x, cut into runs of `bucket` points, each drawn
    by its lowest and highest finite value in their order; a run without
    one breaks the curve (nan). With bucket 1 the curve itself."""
    y = np.where(np.isfinite(y), y, np.nan)
    if bucket <= 1:
        return x, y
    runs = -(-y.size // bucket)
    padded = np.full(runs * bucket, np.nan)
    padded[: y.size] = y
    padded = padded.reshape(runs, bucket)
    finite = np.isfinite(padded)
    low = np.where(finite, padded, np.inf).argmin(axis=1)
    high = np.where(finite, padded, -np.inf).argmax(axis=1)
    base = np.arange(runs) * bucket
    picked = np.minimum(np.stack([base + np.minimum(low, high),
                                  base + np.maximum(low, high)], axis=1).ravel(), y.size - 1)
    ys = y[picked]
    ys[~np.repeat(finite.any(axis=1), 2)] = np.nan
    return x[picked], ys


def section_locator(first, last):
    """Ticks on whole sections, 1, 2 or 5 times a power of ten apart, at
    most ten intervals (seven where labels of five digits would touch), and
    on the first and last sections shown, in place of a tick less than half
    an interval beside them."""
    from matplotlib import ticker

    class Sections(ticker.MaxNLocator):
        def step(self, vmin, vmax):
            ticks = super().tick_values(vmin, vmax)
            return int(ticks[1] - ticks[0]) if len(ticks) > 1 else 1

        def tick_values(self, vmin, vmax):
            ticks, step = super().tick_values(vmin, vmax), self.step(vmin, vmax)
            inside = ticks[(ticks > first + step / 2) & (ticks < last - step / 2)]
            return np.concatenate([[first], inside, [last]])

    return Sections(nbins=10 if last < 10000 else 7, integer=True, steps=[1, 2, 5, 10])


def lower_scale(largest, smallest, least_peak, span, solved):
    """The lower panel's decades, (bottom, top): from the power of ten
    above the largest departure down to that of the smallest nonzero one
    or, with the exact solution, to four decades below |T2 - T1| when that
    is lower; two decades at least, and no more than ten below the
    smallest of the rows' largest departures."""
    top = floor10(largest) + 1
    bottom = floor10(smallest)
    if solved and span > 0 and floor10(span) - 4 < bottom:
        bottom = floor10(span) - 4
    bottom = max(bottom, floor10(least_peak) - 10)
    return min(bottom, top - 2), top


def window_start(value_first, exact_first, last):
    """Where the panels begin, before rounding to a tick: the first section
    where a value or the exact solution departs from T1 by the lower
    panel's scale; but where the values would take less than a tenth of
    the width from there, ten times their extent before the last section,
    so they are seen; and the last 11 sections at least."""
    firsts = [f for f in (value_first, exact_first) if f is not None]
    start = min(firsts) if firsts else 0
    if value_first is not None and (last - value_first) * 10 < last - start:
        start = last - 10 * (last - value_first)
    return max(0, min(start, last - 10))


def viridis(place, count):
    """The viridis colour nearest row `place` of `count` among 11 evenly
    spaced ones, dark purple to yellow."""
    from matplotlib import colormaps, colors
    index = int(10 * place / (count - 1) + 0.5) if count > 1 else 0
    return colors.to_hex(colormaps["viridis"](index / 10))


class Curve:
    """One step's curves, each an (x, y) pair: the values, the exact
    solution (or None), and their departures from T1 for the lower panel."""

    def __init__(self, step, colour, key):
        self.step, self.colour, self.key = step, colour, key
        self.values = self.exact = self.departures = self.exact_departures = None


class Plan:
    """Everything the picture shows, decided from a Result."""

    def __init__(self):
        self.title, self.ylabel, self.key_title = "", "temperature", "step"
        self.curves, self.exact_key, self.markers = [], False, True
        self.xlim, self.last, self.lower = (0, 0), 0, None  # lower: (bottom, top)
        self.lower_xlabel, self.lower_ylabel, self.height = "section index", "", 6


def largest_error(row, result, step):
    """The largest |T - exact| over the finite values of a row. Where a
    row holds T1 itself, |T - exact| is |T2 - T1| w, and w grows along the
    rod, so of those sections the last alone counts."""
    finite = np.isfinite(row.values)
    places = row.where[finite]
    rest = np.setdiff1d(np.arange(max(0, row.size - row.where.size - 1), row.size),
                        row.where, assume_unique=True)[-1:]
    x = np.concatenate([places, rest])
    u = temperatures(fractions(x, result.sections, [step])[0], result.t1, result.t2)
    values = np.concatenate([row.values[finite], np.full(rest.size, row.base)])
    return values, u


def make_plan(result, exact=True):
    """The Plan of a picture of `result`, with the exact solution when
    asked for and there is one."""
    rows, last, t1, t2 = result.rows, result.sections - 1, result.t1, result.t2
    steps = len(rows) - 1
    reason = no_exact_reason(result) if exact else None
    solved = exact and reason is None
    shown = [row for row in rows if row.drawable]
    if not shown:
        raise NothingToDraw()
    plan = Plan()
    largest = max(row.largest for row in shown)
    # The power of ten of the largest magnitude as the file writes it.
    e10 = Decimal("%.6g" % largest).adjusted() if largest >= 1e6 or 0 < largest < 0.01 else 0
    if e10:
        plan.ylabel = "temperature / 1e%d" % e10

    # The lower panel, when the largest departure of some row is below a
    # hundredth of the largest of all: a linear axis squeezes it flat.
    peaks = [row.peak for row in shown]
    peak = max(peaks)
    start = 0
    if peak > 0 and min(peaks) < peak / 100:
        smallest = min(float(r.departure[r.departure > 0].min()) for r in shown if r.peak)
        plan.lower = lower_scale(peak, smallest, min(p for p in peaks if p),
                                 abs(t2 - t1), solved)
        floor = 10.0 ** plan.lower[0] * (1 - 1e-12)
        reached = [r.where[r.departure >= floor] for r in shown]
        value_first = min((int(r[0]) for r in reached if r.size), default=None)
        exact_first = None
        if solved:
            w = fractions(np.arange(result.sections), result.sections, [steps])[0]
            # The exact solution spreads further at every step.
            beyond = np.flatnonzero(np.abs(temperatures(w, t1, t2) - t1) >= floor)
            exact_first = int(beyond[0]) if beyond.size else None
        start = window_start(value_first, exact_first, last)
        step = section_locator(start, last).step(start, last)
        start = start // step * step if start * 10 >= last else 0
    plan.xlim, plan.last = (start, last), last
    count = last - start + 1
    bucket = -(-count // THIN_COLUMNS) if count > THIN_ABOVE else 1
    plan.markers = count <= MARKERS_UP_TO
    if plan.lower:
        below = styled(1, 1, plan.lower[0])
        exact_below = solved and (exact_first is None or exact_first >= start)
        drawn = "|T - T1| and |exact - T1|" if exact_below else "|T - T1|"
        if start > 0:
            plan.lower_xlabel = "section index; before section %d every %s is below %s" % (
                start, drawn, below)
        plan.lower_ylabel = "|T - T1|, T1 = %s; logarithmic, 0 left out" % styled(t1)
        plan.height = 9

    title = "rodheat: %s, %s" % (plural(result.sections, "section"), plural(steps, "step"))
    if coefficient(result.sections) > 0.5:
        title += "; unstable: a = %s exceeds 0.5" % styled(coefficient(result.sections))
    if start > 0:
        title += "; sections %d to %d shown" % (start, last)
    if bucket > 1:
        title += "%s the lowest and highest of every %d drawn" % (
            "," if start > 0 else "; sections thinned:", bucket)
    if result.left_out:
        title += "; %s left out (inf, nan)" % plural(result.left_out, "value")
    cut = title[:100].rfind("; ") if len(title) > 100 else -1
    plan.title = title if cut < 0 else title[: cut + 1] + "\n" + title[cut + 2:]
    if solved:
        plan.key_title, plan.exact_key = "step: largest |T - exact|", True
    elif exact:
        plan.key_title = "step\n" + NO_EXACT_KEY[reason]

    x = np.arange(start, last + 1, dtype=float)
    if solved:
        # The exact solution grows along the rod: each run of a thinned
        # rod is lowest and highest at its ends.
        ends = x if bucket == 1 else np.unique(np.minimum(
            np.arange(start, last + 1, bucket)[:, None] + [0, bucket - 1], last))
        u = temperatures(fractions(ends, result.sections, range(steps + 1)), t1, t2)
    # Overflow to inf and nan in a departure is drawn as a gap.
    with np.errstate(over="ignore", invalid="ignore"):
        for step, row in enumerate(rows):
            if not row.drawable:
                continue
            curve = Curve(step, viridis(step, len(rows)), str(step))
            values = row.dense(start, last + 1)
            curve.values = thin(x, scaled(values, e10), bucket)
            curve.departures = thin(x, np.abs(values - t1), bucket)
            if solved:
                finite, exact_here = largest_error(row, result, step)
                error = np.abs(scaled(finite, e10) - scaled(exact_here, e10)).max()
                curve.key = "%d: %s" % (step, styled(float(error), 3, e10))
                if row.left_out:
                    curve.key += " (%d left out)" % row.left_out
                curve.exact = (ends, scaled(u[step], e10))
                curve.exact_departures = (ends, np.abs(u[step] - t1))
            plan.curves.append(curve)
    return plan


def figure(plan):
    """The matplotlib figure of a plan: 1000 by 600 pixels at 100 dots an
    inch, 1000 by 900 with the lower panel; constrained layout keeps the key
    and every label clear of the curves, the frame and the ticks."""
    from matplotlib import ticker
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    fig = Figure(figsize=(10, plan.height), dpi=100, layout="constrained")
    if plan.lower:
        upper, lower = fig.subplots(2, 1, gridspec_kw={"height_ratios": [3, 2]})
    else:
        upper, lower = fig.subplots(), None
    style = {"linewidth": 1.5}
    if plan.markers:
        style.update(marker="o", markersize=3)
    handles = []
    for c in plan.curves:
        for axes, values, exact in ((upper, c.values, c.exact),
                                    (lower, c.departures, c.exact_departures)):
            if axes is None:
                continue
            line, = axes.plot(*values, color=c.colour, label=c.key, gid="step %d" % c.step,
                              **style)
            if axes is upper:
                handles.append(line)
            if exact is not None:
                axes.plot(*exact, color=c.colour, linewidth=1.5, linestyle="--",
                          gid="exact %d" % c.step)
    if plan.exact_key:
        handles.append(Line2D([], [], color="black", linewidth=1.5, linestyle="--",
                              label="exact"))
    upper.legend(handles=handles, title=plan.key_title, loc="upper left",
                 bbox_to_anchor=(1.01, 1.0), borderaxespad=0.0)
    upper.set_title(plan.title)
    upper.set_ylabel(plan.ylabel)

    def label(value, _):
        low, high = upper.yaxis.get_view_interval()
        return styled(0 if abs(value) < 1e-9 * abs(high - low) else value)

    upper.yaxis.set_major_formatter(ticker.FuncFormatter(label))
    start, last = plan.xlim
    # Room beside the first and last sections, so their markers are whole.
    margin = max(last - start, 1) * 0.015
    for axes in (upper, lower):
        if axes is None:
            continue
        axes.set_xlim(start - margin, last + margin)
        axes.xaxis.set_major_locator(section_locator(start, last) if last > 0
                                     else ticker.FixedLocator([0]))
        axes.xaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: "%d" % v))
        axes.grid(True, color="#d0d0d0", linewidth=0.6)
        axes.set_xlabel("section index")
    if lower:
        lower.set_yscale("log")
        lower.set_ylim(10.0 ** plan.lower[0], 10.0 ** plan.lower[1])
        lower.yaxis.set_major_locator(ticker.LogLocator(numticks=13))
        lower.yaxis.set_minor_locator(ticker.NullLocator())
        lower.yaxis.set_major_formatter(ticker.FuncFormatter(
            lambda v, _: styled(1, 1, int(round(math.log10(v))))))
        lower.set_ylabel(plan.lower_ylabel)
        lower.set_xlabel(plan.lower_xlabel)
    return fig


def animate(plan):
    """The figure of a plan, the function that shows its frame k, and a
    matplotlib animation of them: frame k shows the k-th step alone, beside
    its exact solution, titled with its step and its largest error, on the
    axes of the whole figure."""
    from matplotlib.animation import FuncAnimation

    fig = figure(plan)
    upper = fig.axes[0]
    upper.get_legend().remove()
    for axes in fig.axes:
        axes.set_autoscale_on(False)
    count = len(plan.curves)

    def show(frame):
        curve = plan.curves[frame]
        for axes in fig.axes:
            for line in axes.get_lines():
                line.set_visible(line.get_gid().split()[1] == str(curve.step))
        title = "rodheat: step %d of %d" % (curve.step, plan.curves[-1].step)
        if plan.exact_key:
            title += "; largest |T - exact| %s" % curve.key.split(": ", 1)[1]
        upper.set_title(title)
        return fig.axes[0].get_lines()

    return fig, show, FuncAnimation(fig, show, frames=count, init_func=lambda: [],
                                    blit=False, repeat=False)
