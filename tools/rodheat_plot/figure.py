"""The picture of a result file: make_plan() decides what it shows from the
rows' departures |T - T1|, figure() draws it, animate() a step at a time."""
import math
from decimal import Decimal
from types import SimpleNamespace

import numpy as np

from .exact import ENDLESS, ONE_SECTION, coefficient, no_exact_reason, solution
from .reading import plural

# Over THIN_ABOVE sections shown are thinned into THIN_COLUMNS runs, more
# than the plot's pixels; up to MARKERS_UP_TO, every value has a dot.
THIN_ABOVE, THIN_COLUMNS, MARKERS_UP_TO = 2000, 1000, 200
NO_EXACT_KEY = {ONE_SECTION: "one section has\nno rod between\nthe ends",
                ENDLESS: "the first row's ends\nare not finite"}


def floor10(magnitude):
    """The largest e with 10^e <= magnitude, for a finite magnitude > 0."""
    return Decimal(magnitude).adjusted()


def styled(value, digits=6, e10=0):
    """value times 10^e10 as the picture writes numbers: `digits` digits at
    most, plainly from 0.0001 to below one million, else as in 2.73e20."""
    if value == 0 or not math.isfinite(value):
        return "0" if value == 0 else str(value)
    mantissa, exponent = ("%.*e" % (digits - 1, value)).split("e")
    mantissa = mantissa.rstrip("0").rstrip(".")
    power = int(exponent) + e10
    if -4 <= power < 6:
        return format(Decimal(mantissa).scaleb(power), "f")
    return "%se%d" % (mantissa, power)


def scaled(values, e10):
    """values / 10^e10, in two steps so that no factor leaves the doubles."""
    return values * 10.0 ** (-e10 // 2) * 10.0 ** (-e10 - -e10 // 2)


def thin(x, y, bucket):
    """The curve through y at x, inf and nan as gaps; with bucket > 1, each
    run of `bucket` points by its lowest and highest value, in their order
    and once if they are one, so that no spike is lost."""
    y = np.where(np.isfinite(y), y, np.nan)
    if bucket == 1:
        return x, y
    runs = np.pad(y, (0, -y.size % bucket), constant_values=np.nan).reshape(-1, bucket)
    gap = np.isnan(runs)
    picked = np.concatenate([np.where(gap, np.inf, runs).argmin(1),
                             np.where(gap, -np.inf, runs).argmax(1)])
    picked = np.unique(np.minimum(picked + np.tile(np.arange(len(runs)) * bucket, 2), y.size - 1))
    return x[picked], y[picked]


def section_ticks(first, last, margin=0.0):
    """Ticks on whole sections from first - margin to last + margin, and
    their interval: at most ten (seven for labels of five digits), with
    the first and last sections in place of ticks half an interval away."""
    from matplotlib.ticker import MaxNLocator
    ticks = MaxNLocator(10 if last < 10000 else 7, integer=True, steps=[1, 2, 5, 10]) \
        .tick_values(first - margin, last + margin)
    step = int(ticks[1] - ticks[0])
    inside = {t for t in ticks if first + step / 2 < t < last - step / 2}
    return sorted({first, last} | inside), step


def exact_reaches(result, step, floor):
    """The first section whose exact value at the step is at least floor
    from T1 (the sections' number if none is): |exact - T1| grows along the
    rod, so a bisection finds it without the solution at every section."""
    low, high = 0, result.sections
    while low < high:
        middle = (low + high) // 2
        exact = solution([middle], result.sections, [step], result.t1, result.t2)[0, 0]
        low, high = (low, middle) if abs(exact - result.t1) >= floor else (middle + 1, high)
    return low


def rows_drawn(result):
    """Each row that can be drawn: step, Row, departures |T - T1| where it
    is not T1 (0 for inf and nan), largest magnitude, largest departure."""
    t1, drawn = result.t1, []
    for step, row in enumerate(result.rows):
        finite, held = np.isfinite(row.values), row.size > row.where.size
        if finite.any() or held:
            magnitude = np.abs(row.values[finite]).max(initial=0.0)
            departures = np.abs(np.where(finite, row.values - t1, 0.0))
            drawn.append((step, row, departures, max(magnitude, abs(t1)) if held else magnitude,
                          float(departures.max(initial=0.0))))
    return drawn


def lower_scale(drawn, span):
    """The lower panel's decades (bottom, top), as the manual tells them,
    given the exact solution's |T2 - T1| (span, 0 without it); or None."""
    peaks = [peak for *_, peak in drawn]
    if min(peaks) >= max(peaks) / 100:
        return None
    top = floor10(max(peaks)) + 1
    bottom = floor10(min(float(d[d > 0].min()) for _, _, d, _, _ in drawn if d.any()))
    if span:
        bottom = min(bottom, floor10(span) - 4)
    return min(max(bottom, floor10(min(p for p in peaks if p)) - 10), top - 2), top


def window(drawn, sections, floor, exact_first):
    """The first section shown, as the manual tells it, where the exact
    solution reaches the floor from section exact_first."""
    last = sections - 1
    value_first = min(int(r.where[d >= floor][0]) for _, r, d, *_ in drawn if (d >= floor).any())
    start = max(min(value_first, exact_first), last - 10 * (last - value_first))
    start = max(0, min(start, last - 10))
    step = section_ticks(start, last)[1]
    return start // step * step if start * 10 >= last else 0


def thinning(count):
    """How many sections shown each point of a curve stands for."""
    return -(-count // THIN_COLUMNS) if count > THIN_ABOVE else 1


def labels(result, start, bucket, e10, lower, exact, exact_below):
    """The title, the axes' labels and the key's title; exact is True,
    False (left out) or why there is none, exact_below whether it too is
    below the lower panel before the first section shown."""
    sections, t1 = result.sections, result.t1
    text = "rodheat: %s, %s" % (plural(sections, "section"), plural(len(result.rows) - 1, "step"))
    if coefficient(sections) > 0.5:
        text += "; unstable: a = %s exceeds 0.5" % styled(coefficient(sections))
    if start > 0:
        text += "; sections %d to %d shown" % (start, sections - 1)
    if bucket > 1:
        text += "%s the lowest and highest of every %d drawn" % (
            "," if start > 0 else "; sections thinned:", bucket)
    if result.left_out:
        text += "; %s left out (inf, nan)" % plural(result.left_out, "value")
    cut = text[:100].rfind("; ") if len(text) > 100 else -1
    return SimpleNamespace(
        title=text if cut < 0 else text[: cut + 1] + "\n" + text[cut + 2:],
        ylabel="temperature / 1e%d" % e10 if e10 else "temperature",
        lower_xlabel="section index; before section %d every %s is below %s" % (
            start, "|T - T1| and |exact - T1|" if exact is True and exact_below else "|T - T1|",
            styled(1, 1, lower[0])) if start > 0 else "section index",
        lower_ylabel="|T - T1|, T1 = %s; logarithmic, 0 left out" % styled(t1) if lower else "",
        key_title="step: largest |T - exact|" if exact is True else "step\n(no exact solution:"
                  "\n%s)" % NO_EXACT_KEY[exact] if exact else "step")


def power_of_ten(largest):
    """The power of ten the temperature axis is divided by (0 for none)."""
    return Decimal("%.6g" % largest).adjusted() if largest >= 1e6 or 0 < largest < 0.01 else 0


@np.errstate(over="ignore", invalid="ignore")  # which is drawn as a gap
def make_plan(result, exact=True):
    """What the picture of `result` shows: title, labels, sections, the
    lower panel's decades (or None) and a curve for each step that can be
    drawn, with the exact solution if asked for; None if no value can be."""
    from matplotlib import colormaps, colors
    sections, t1, t2, steps = result.sections, result.t1, result.t2, len(result.rows) - 1
    last = sections - 1
    reason = exact and no_exact_reason(result)
    solved = exact and not reason
    drawn = rows_drawn(result)
    if not drawn:
        return None
    e10 = power_of_ten(max(magnitude for *_, magnitude, _ in drawn))
    lower, start, exact_first = lower_scale(drawn, solved and abs(t2 - t1)), 0, sections
    if lower:
        floor = 10.0 ** lower[0] * (1 - 1e-12)
        if solved:
            exact_first = exact_reaches(result, steps, floor)
        start = window(drawn, sections, floor, exact_first)
    count = last - start + 1
    bucket = thinning(count)
    plan = labels(result, start, bucket, e10, lower, solved or reason, exact_first >= start)
    vars(plan).update(exact_key=solved, curves=[], lower=lower, xlim=(start, last),
                      markers=count <= MARKERS_UP_TO)

    x = np.arange(start, last + 1, dtype=float)
    if solved:
        # The exact solution grows along the rod: each run of `bucket`
        # sections is lowest and highest at its ends.
        ends = np.unique(np.minimum(
            np.arange(start, last + 1, bucket)[:, None] + [0, bucket - 1], last))
        u = solution(ends, sections, range(steps + 1), t1, t2)
    for step, row, *_ in drawn:
        values = row.dense(start, last + 1)
        # The nearest of 11 evenly spaced viridis colours, purple to yellow.
        colour = colors.to_hex(colormaps["viridis"](int(10 * step / max(steps, 1) + 0.5) / 10))
        curve = SimpleNamespace(step=step, colour=colour, key=str(step), exact=None,
                                values=thin(x, scaled(values, e10), bucket),
                                departures=plan.lower and thin(x, np.abs(values - t1), bucket))
        plan.curves.append(curve)
        if solved:
            left_out = np.count_nonzero(~np.isfinite(row.values))
            curve.key = "%d: %s%s" % (step, styled(largest_error(row, result, step, e10), 3, e10),
                                      " (%d left out)" % left_out if left_out else "")
            curve.exact = ends, scaled(u[step], e10)
            curve.exact_departures = ends, np.abs(u[step] - t1)
    return plan


def largest_error(row, result, step, e10):
    """The largest |T - exact| / 10^e10 of a row's finite values. Where the
    row holds T1 it is |T2 - T1| w, and w grows along the rod, so of those
    sections, wherever they are, the last alone counts."""
    finite = np.isfinite(row.values)
    held = np.ones(row.size, dtype=bool)
    held[row.where] = False
    at = np.append(row.where[finite], [row.size - 1 - held[::-1].argmax()] * int(held.any()))
    values = np.append(row.values[finite], [result.t1] * (at.size - np.count_nonzero(finite)))
    exact = solution(at, result.sections, [step], result.t1, result.t2)[0]
    return float(np.abs(scaled(values, e10) - scaled(exact, e10)).max())


def figure(plan):
    """The figure of a plan, 1000 by 600 pixels (900 with the lower panel)."""
    from matplotlib import ticker
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    fig = Figure(figsize=(10, 9 if plan.lower else 6), dpi=100, layout="constrained")
    panels = fig.subplots(2, 1, height_ratios=[3, 2]) if plan.lower else [fig.subplots()]
    upper, style = panels[0], dict(marker="o", markersize=3) if plan.markers else {}
    for c in plan.curves:
        for axes, values, exact in zip(panels, (c.values, c.departures),
                                       (c.exact, c.exact and c.exact_departures)):
            axes.plot(*values, color=c.colour, label=c.key, gid="step %d" % c.step,
                      linewidth=1.5, **style)
            if exact:
                axes.plot(*exact, color=c.colour, linewidth=1.5, linestyle="--",
                          gid="exact %d" % c.step)
    handles = [line for line in upper.get_lines() if line.get_gid().startswith("step")]
    if plan.exact_key:
        handles.append(Line2D([], [], color="black", linewidth=1.5, linestyle="--", label="exact"))
    upper.legend(handles=handles, title=plan.key_title, loc="upper left",
                 bbox_to_anchor=(1.01, 1.0), borderaxespad=0.0)
    upper.set(title=plan.title, ylabel=plan.ylabel)
    # A tick that rounding leaves beside 0 reads 0.
    upper.yaxis.set_major_formatter(lambda value, _: styled(
        0 if abs(value) < 1e-9 * np.ptp(upper.yaxis.get_view_interval()) else value))
    start, last = plan.xlim
    # Room beside the first and last sections, so that their markers are whole.
    margin = max(last - start, 1) * 0.015
    for axes in panels:
        axes.set(xlim=(start - margin, last + margin), xlabel="section index")
        axes.xaxis.set_major_locator(ticker.FixedLocator(section_ticks(start, last, margin)[0]))
        axes.xaxis.set_major_formatter("{x:.0f}")
        axes.grid(True, color="#d0d0d0", linewidth=0.6)
    if plan.lower:
        panels[1].set(yscale="log", ylim=(10.0 ** plan.lower[0], 10.0 ** plan.lower[1]),
                      xlabel=plan.lower_xlabel, ylabel=plan.lower_ylabel)
        panels[1].yaxis.set_major_locator(ticker.LogLocator(numticks=13))
        panels[1].yaxis.set_minor_locator(ticker.NullLocator())
        panels[1].yaxis.set_major_formatter(lambda v, _: styled(1, 1, round(math.log10(v))))
    return fig


def animate(plan):
    """The figure of a plan, and show(k), which leaves its k-th step and
    exact curve alone in view, titled with their error."""
    fig = figure(plan)
    fig.axes[0].get_legend().remove()

    def show(frame):
        curve = plan.curves[frame]
        for axes in fig.axes:
            for line in axes.get_lines():
                line.set_visible(line.get_gid().split()[1] == str(curve.step))
        fig.axes[0].set_title("rodheat: step %d of %d" % (curve.step, plan.curves[-1].step) + (
            "; largest |T - exact| %s" % curve.key.split(": ", 1)[1] if plan.exact_key else ""))

    return fig, show
