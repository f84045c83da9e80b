"""Tests of rodheat-plot --exact-table against the method of images in
mpmath at 60 digits, with the table printed twice by the real tool: as
numpy finds the processor, and with every SIMD extension numpy dispatches
to switched off (NPY_DISABLE_CPU_FEATURES), and those the C library picks
its functions' code by on x86 too (GLIBC_TUNABLES, which other processors
ignore). The bytes must be the same.

    RODHEAT_BINARY=build/rodheat RODHEAT_PLOT=build/rodheat-plot \\
        /usr/bin/python3 -m pytest tests/plot_exact_test.py

Each exact value must lie within 1e-12 of the true one, relative to it;
each difference too, or within 4 units in the last place of the larger of
the value and the exact value.
"""
import math
import os
from decimal import Decimal
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

mpmath = pytest.importorskip("mpmath")
mpmath.mp.dps = 60

PLOT = os.environ["RODHEAT_PLOT"]
PROGRAM = os.environ["RODHEAT_BINARY"]
TINIEST_NORMAL = 2.2250738585072014e-308


def dispatched():
    """The SIMD extensions this numpy dispatches to beyond its baseline,
    which NPY_DISABLE_CPU_FEATURES may switch off (none for a numpy built
    without them)."""
    try:
        from numpy._core import _multiarray_umath as umath
    except ImportError:
        from numpy.core import _multiarray_umath as umath
    return list(getattr(umath, "__cpu_dispatch__", []))


# The extensions glibc's x86 functions (exp, log, pow, ...) pick their code
# by, switched off.
GLIBC_TUNABLES = "glibc.cpu.hwcaps=-AVX,-AVX2,-FMA,-FMA4,-AVX512F"


def without_simd():
    """The environment that switches every dispatched extension off; the
    test is skipped where there is none, and fails where numpy leaves one
    of them on."""
    names = dispatched()
    if not names:
        pytest.skip("this numpy dispatches to no SIMD extension beyond its baseline")
    environment = dict(os.environ, NPY_DISABLE_CPU_FEATURES=" ".join(names),
                       GLIBC_TUNABLES=GLIBC_TUNABLES)
    still_on = subprocess.run(
        [sys.executable, "-c", "import numpy.core._multiarray_umath as m, sys; sys.stdout.write("
         "' '.join(k for k in sys.argv[1:] if m.__cpu_features__.get(k)))"] + names,
        env=environment, stdout=subprocess.PIPE, check=True).stdout.decode()
    assert still_on == ""
    return environment


def tables(folder):
    """--exact-table of folder's result.txt, as numpy finds the processor
    and without SIMD, side by side; both must end well."""
    def table(environment):
        done = subprocess.run([PLOT, "--exact-table"], cwd=folder, env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        assert (done.returncode, done.stderr) == (0, b"")
        return done.stdout

    with ThreadPoolExecutor(2) as pool:
        return list(pool.map(table, [dict(os.environ), without_simd()]))


def true_value(section, step, sections, t1, t2):
    """u at the section and step by the method of images, four images a side."""
    t1, t2 = mpmath.mpf(t1), mpmath.mpf(t2)
    length = sections - 1
    if step == 0:
        return t2 if section == length else t1
    root = 2 * mpmath.sqrt(mpmath.mpf("0.00064") * sections * sections * step)
    w = mpmath.fsum(mpmath.erfc(((2 * n + 1) * length - section) / root)
                    - mpmath.erfc(((2 * n + 1) * length + section) / root) for n in range(4))
    return t1 + (t2 - t1) * w


def relative_error(printed, true, ulps=0.0):
    """The relative error of a number the table prints, beyond ulps; 0
    where fewer digits are printed and it is within half a unit of the
    last (and a thousandth, for the rounding of the value it rounds)."""
    error = max(abs(mpmath.mpf(printed.decode()) - true) - ulps, 0)
    relative = float(error / max(abs(true), TINIEST_NORMAL))
    if relative > 1e-12 and len(printed.lstrip(b"-").replace(b".", b"").lstrip(b"0")) < 17:
        unit = mpmath.mpf(10) ** Decimal(printed.decode()).as_tuple().exponent
        assert error <= 0.5005 * unit, (printed, mpmath.nstr(true, 20))
        return 0.0
    return relative


def worst_errors(lines, sections, t1, t2):
    """The largest relative errors of the exact values and the differences
    of the lines (step, section, value, exact, difference), a difference's
    beyond 4 units in the last place of the larger of value and exact
    value: each must be within 1e-12."""
    worst = [0.0, 0.0]
    for step, section, value, exact, difference in lines:
        if t1 * t2 >= 0:
            # Ends of one sign: no exact value lies beside 0 but at an end
            # that is 0, so each number has all its digits.
            assert exact == b"%.17g" % float(exact)
            assert difference in (b"-", b"%.17g" % float(difference))
        true = true_value(int(section), int(step), sections, t1, t2)
        worst[0] = max(worst[0], relative_error(exact, true))
        assert worst[0] <= 1e-12, (step, section, exact, mpmath.nstr(true, 20))
        if not math.isfinite(float(value)):
            assert difference == b"-"
            continue
        true_difference = mpmath.mpf(float(value)) - true
        if math.isinf(float(difference)):
            # Beyond the doubles: past the midpoint of the largest and the next.
            assert abs(true_difference) >= mpmath.mpf(2) ** 1024 * (1 - mpmath.mpf(2) ** -54)
            assert (float(difference) > 0) == (true_difference > 0)
            continue
        ulps = 4 * math.ulp(max(abs(float(value)), abs(float(exact))))
        worst[1] = max(worst[1], relative_error(difference, true_difference, ulps))
        assert worst[1] <= 1e-12, (step, section, value, difference,
                                   mpmath.nstr(true_difference, 20))
    return worst


def result_file(answers, folder):
    subprocess.run([PROGRAM], input=answers.encode() + b"\n", cwd=folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    first = (folder / "result.txt").read_bytes().split(b"\n", 1)[0].split()
    return len(first), float(first[0]), float(first[-1])


@pytest.mark.parametrize("answers", [
    # From the cold end to the hot, the rod's lengths the scheme is stable
    # at and beyond.
    "2 0 100", "3 0 100", "5 0 100", "20 0 100", "1000 0 100",
    # Reversed ends, the hot one first; T1 other than 0; ends of either sign.
    "5 100 0", "20 100 0", "1000 100 0", "20 20 80", "3 -40 60", "1000 -7.25 3",
    # Ends near the largest doubles, whose span overflows.
    "20 1e300 -1e300", "5 0 1e300", "1000 -1e300 1e300", "20 1e308 -1e308"])
def test_exact_table_to_1e_12_and_the_same_without_simd(tmp_path, answers):
    sections, t1, t2 = result_file(answers, tmp_path)
    simd, plain = tables(tmp_path)
    assert simd == plain
    lines = [line.split(b" ") for line in simd.splitlines()]
    assert len(lines) == 11 * sections
    rows = (tmp_path / "result.txt").read_bytes().splitlines()
    for step, section, value, _, _ in lines[::97]:
        assert value == rows[int(step)].split()[int(section)]
    print(answers, "worst relative errors: exact %.2g, difference %.2g"
          % tuple(worst_errors(lines, sections, t1, t2)))


@pytest.mark.parametrize("answers", ["1000000 0 100", "1000000 100 0", "1000000 100 -100"])
def test_long_rod_at_spot_sections(tmp_path, answers):
    """A million sections: the first ones, where the exact value's two erfc
    nearly cancel, sections spaced evenly in logarithm across the rod, and
    the last ones."""
    sections, t1, t2 = result_file(answers, tmp_path)
    simd, plain = tables(tmp_path)
    assert simd == plain
    spots = set(np.unique(np.geomspace(1, sections - 1, 400).astype(int)).tolist())
    spots |= set(range(12)) | set(range(sections - 12, sections))
    # Only the lines chosen are split into fields: eleven million lists
    # would take more time and memory than the table itself.
    lines = simd.splitlines()
    assert len(lines) == 11 * sections
    chosen = [lines[step * sections + section].split(b" ")
              for step in range(11) for section in sorted(spots)]
    assert [(int(line[0]), int(line[1])) for line in chosen] == [
        (step, section) for step in range(11) for section in sorted(spots)]
    print(answers, "worst relative errors: exact %.2g, difference %.2g"
          % tuple(worst_errors(chosen, sections, t1, t2)))


def test_section_numbers_past_eight_digits():
    """Section numbers in full, whatever their length: a file of
    100,000,001 sections is too long to make here, so the lines of a block
    of sections from 99,999,998 on are put together alone."""
    sys.path.insert(0, os.path.dirname(os.path.realpath(PLOT)))
    from rodheat_plot import exact
    values = np.array([0.0, 2.5, np.nan, 0.0, 1e308])
    lines = exact.block_lines(7, 99999998, [b"0", b"2.5", b"nan", b"0.0", b"1e308"],
                              np.array([0.0, 0.5, 0.25, 1e-300, -1e308]), np.zeros(5), values)
    assert lines == (b"7 99999998 0 0 0\n7 99999999 2.5 0.5 2\n7 100000000 nan 0.25 -\n"
                     b"7 100000001 0.0 1e-300 -1e-300\n"
                     b"7 100000002 1e308 -1e+308 inf\n")


def test_erfc_to_a_few_units_in_the_last_place():
    """The erfc the exact values are made of, across the arguments they
    take (up to 2 L / s < 40), within 3e-15 of itself: exp(-y^2) would
    carry the rounding of y^2, some y^2 units in the last place, without
    the rest of y * y."""
    sys.path.insert(0, os.path.dirname(os.path.realpath(PLOT)))
    from rodheat_plot import exact
    y = np.concatenate([np.linspace(0, 1, 101), np.geomspace(1, 27, 300)])
    worst = max(relative_error(b"%.17g" % value, mpmath.erfc(mpmath.mpf(float(at))))
                for at, value in zip(y, exact.erfc(y)))
    assert worst <= 3e-15
