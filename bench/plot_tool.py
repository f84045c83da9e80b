#!/usr/bin/env python3
"""How long rodheat-plot takes to draw long rods.

    bench/plot_tool.py [--rounds N] [BUILD_DIR]

Makes result files with BUILD_DIR/rodheat (default build/) for the runs
below, then draws each with BUILD_DIR/rodheat-plot as a PNG, N rounds
(default 7), interleaved run by run, and prints the median, minimum and
maximum wall time and the peak resident memory of each. The runs: 100,000
and 1,000,000 sections from 0 to 100, whose rows are zeros but near the
last end, and 1,000,000 sections from 1e306 to -1e306, whose every value is
written out.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = ["100000 0 100", "1000000 0 100", "1000000 1e306 -1e306"]


def main():
    args = sys.argv[1:]
    rounds = 7
    if args[:1] == ["--rounds"]:
        rounds = int(args[1])
        args = args[2:]
    build = os.path.abspath(args[0] if args else "build")
    program, plot = os.path.join(build, "rodheat"), os.path.join(build, "rodheat-plot")
    times = {run: [] for run in RUNS}
    memory = {run: 0 for run in RUNS}
    with tempfile.TemporaryDirectory() as work:
        for number, run in enumerate(RUNS):
            folder = os.path.join(work, str(number))
            os.mkdir(folder)
            subprocess.run([program], input=run.encode() + b"\n", cwd=folder,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(rounds):
            for number, run in enumerate(RUNS):
                folder = os.path.join(work, str(number))
                start = time.perf_counter()
                child = subprocess.Popen([plot, "result.txt", "picture.png"], cwd=folder,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                _, status, usage = os.wait4(child.pid, 0)
                times[run].append(time.perf_counter() - start)
                memory[run] = max(memory[run], usage.ru_maxrss)
                if status != 0:
                    sys.exit("rodheat-plot failed on %s" % run)
    print("rodheat-plot, %d rounds: median (min - max) wall time, peak memory" % rounds)
    for run in RUNS:
        print("  %-22s %.2f s (%.2f - %.2f), %d MiB" % (
            run, statistics.median(times[run]), min(times[run]), max(times[run]),
            memory[run] // 1024))


if __name__ == "__main__":
    main()
