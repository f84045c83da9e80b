#!/usr/bin/env python3
"""How long rodheat-plot takes, and how much memory, on long rods.

    bench/plot_tool.py [--rounds N] [--against OTHER_PLOT] [BUILD_DIR]
    bench/plot_tool.py --numbers PLOT NUMBERS.npy | --format-alone NUMBERS.npy

Makes result files with BUILD_DIR/rodheat (default build/) for the runs
below, then runs BUILD_DIR/rodheat-plot on each, N rounds (default 7),
interleaved run by run, and prints the median, minimum and maximum wall
time and the peak resident memory of each. The runs: 100,000 and 1,000,000
sections from 0 to 100, whose rows are zeros but near the last end, drawn
as a PNG and, at 1,000,000, printed by --exact-table; and 1,000,000
sections from 1e306 to -1e306, whose every value is written out. With
--against, OTHER_PLOT (such as an older build's rodheat-plot) runs beside
it, each case alternating between the two, and the median of the paired
ratios (this tool's time over the other's) is printed with its spread.

The table's time is also paired, round by round, with that of Python
formatting the same numbers alone: a process that loads the table's exact
values and differences (taken from its first run by --numbers, in the
current folder) and writes each with "%.17g" to /dev/null (--format-alone);
the median of the ratios, table over formatting, is printed with its
spread. Both run on the Python that runs the tool, which has numpy.
"""
import itertools
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = [("100000 0 100", ["result.txt", "picture.png"]),
        ("1000000 0 100", ["result.txt", "picture.png"]),
        ("1000000 0 100", ["--exact-table", "result.txt"]),
        ("1000000 1e306 -1e306", ["result.txt", "picture.png"])]


def measure(plot, folder, arguments):
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen([plot] + arguments, cwd=folder, stdout=sink,
                                 stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit("%s failed in %s" % (plot, folder))
    return time.perf_counter() - start, usage.ru_maxrss // 1024


TABLE = 2
# Numbers formatted at a time by --format-alone.
CHUNK = 1 << 16


def format_alone(numbers):
    """Writes each number of the file with "%.17g" to /dev/null."""
    import numpy as np
    values = np.load(numbers).tolist()
    with open(os.devnull, "wb") as sink:
        for at in range(0, len(values), CHUNK):
            part = values[at:at + CHUNK]
            sink.write(("%.17g\n" * len(part) % tuple(part)).encode())


def table_numbers(plot, folder, numbers):
    """The exact values and differences of folder's table, to a .npy file."""
    import numpy as np
    with subprocess.Popen([plot, "--exact-table", "result.txt"], cwd=folder,
                          stdout=subprocess.PIPE) as child:
        parts = []
        while True:
            lines = list(itertools.islice(child.stdout, 1 << 18))
            if not lines:
                break
            words = b" ".join(lines).split()
            parts += [np.array(words[3::5], dtype=float), np.array(
                [w for w in words[4::5] if w != b"-"], dtype=float)]
    np.save(numbers, np.concatenate(parts))


def main():
    if sys.argv[1:2] == ["--format-alone"]:
        return format_alone(sys.argv[2])
    if sys.argv[1:2] == ["--numbers"]:
        return table_numbers(sys.argv[2], os.getcwd(), sys.argv[3])
    args, rounds, other = sys.argv[1:], 7, None
    while args[:1] in (["--rounds"], ["--against"]):
        if args[0] == "--rounds":
            rounds = int(args[1])
        else:
            other = os.path.abspath(args[1])
        args = args[2:]
    build = os.path.abspath(args[0] if args else "build")
    program, plot = os.path.join(build, "rodheat"), os.path.join(build, "rodheat-plot")
    tools = [plot] + ([other] if other else [])
    times = {(t, n): [] for t in tools for n in range(len(RUNS))}
    memory = dict.fromkeys(times, 0)
    alone = []
    with tempfile.TemporaryDirectory() as work:
        for answers in sorted({answers for answers, _ in RUNS}):
            os.mkdir(os.path.join(work, answers))
            subprocess.run([program], input=answers.encode() + b"\n",
                           cwd=os.path.join(work, answers),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        table_folder = os.path.join(work, RUNS[TABLE][0])
        numbers = os.path.join(work, "numbers.npy")
        with open(plot) as launcher:
            python = launcher.readline()[2:].strip()
        subprocess.run([python, os.path.abspath(__file__), "--numbers", plot, numbers],
                       cwd=table_folder, check=True)
        formatting = [python, os.path.abspath(__file__), "--format-alone", numbers]
        for _ in range(rounds):
            for number, (answers, arguments) in enumerate(RUNS):
                for tool in tools:
                    seconds, peak = measure(tool, os.path.join(work, answers), arguments)
                    times[tool, number].append(seconds)
                    memory[tool, number] = max(memory[tool, number], peak)
                if number == TABLE:
                    alone.append(measure(formatting[0], table_folder, formatting[1:])[0])
    print("rodheat-plot, %d rounds: median (min - max) wall time, peak memory" % rounds)
    for number, (answers, arguments) in enumerate(RUNS):
        what = "%s %s" % (answers, "table" if "--exact-table" in arguments else "PNG")
        for tool in tools:
            t = times[tool, number]
            print("  %-26s %-6s %.2f s (%.2f - %.2f), %d MiB" % (
                what, "other" if tool == other else "this", statistics.median(t), min(t),
                max(t), memory[tool, number]))
        if other:
            ratios = sorted(a / b for a, b in zip(times[plot, number], times[other, number]))
            print("  %-26s ratio  %.2f (%.2f - %.2f)" % (
                "", statistics.median(ratios), ratios[0], ratios[-1]))
        if number == TABLE:
            ratios = sorted(a / b for a, b in zip(times[plot, number], alone))
            print("  %-26s %.2f s (%.2f - %.2f) formatting its numbers alone; table over that:"
                  " %.2f (%.2f - %.2f)" % ("", statistics.median(alone), min(alone), max(alone),
                                           statistics.median(ratios), ratios[0], ratios[-1]))


if __name__ == "__main__":
    main()
