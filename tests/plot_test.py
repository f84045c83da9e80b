"""Tests of rodheat-plot: its figures, read from matplotlib's own artists
(lines, dash styles, key entries, limits, labels, panels, frames), its
exact solution against two other ways of computing it, and the whole tool
run as a user runs it.

    RODHEAT_BINARY=build/rodheat RODHEAT_PLOT=build/rodheat-plot \\
        /usr/bin/python3 -m pytest tests/plot_test.py

Result files come from the real program, run in a fresh directory; the
tool's package is the one beside RODHEAT_PLOT.
"""
import io
import math
import os
import re
import signal
import stat
import subprocess
import sys
import time
import types

import numpy as np
import pytest

# A warning fails the test that caused it: none is expected.
pytestmark = pytest.mark.filterwarnings("error")

PLOT = os.environ["RODHEAT_PLOT"]
PROGRAM = os.environ["RODHEAT_BINARY"]
NAME = os.path.basename(PLOT)
USAGE = "usage: %s [--no-exact] [RESULT_FILE [OUTPUT]]" % NAME

sys.path.insert(0, os.path.dirname(os.path.realpath(PLOT)))
from rodheat_plot import command, exact, figure as drawing, reading  # noqa: E402

command.matplotlib_for_drawing()

_runs = {}


def run_bytes(answers, tmp_path_factory):
    """result.txt of the program given these answers."""
    if answers not in _runs:
        where = tmp_path_factory.mktemp("run")
        subprocess.run([PROGRAM], input=answers.encode() + b"\n", cwd=where,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _runs[answers] = (where / "result.txt").read_bytes()
    return _runs[answers]


@pytest.fixture
def run(tmp_path_factory):
    return lambda answers: run_bytes(answers, tmp_path_factory)


def figure_of(data, exact=True):
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    fig = drawing.figure(drawing.make_plan(reading.read_result(data), exact))
    FigureCanvasAgg(fig)
    fig.draw_without_rendering()  # lays it out and sets its ticks, as saving does
    return fig


def picture_of(data, picture_format="png"):
    """The picture the tool draws of a file's bytes, drawn here, for the
    tool's own to be compared with."""
    stream = io.BytesIO()
    command.save(drawing.figure(drawing.make_plan(reading.read_result(data))), stream,
                 picture_format)
    return stream.getvalue()


def picture_of_plan(plan, picture_format="png"):
    stream = io.BytesIO()
    command.save(drawing.figure(plan), stream, picture_format)
    return stream.getvalue()


def sections_shown(axes):
    """The first and last section a panel shows: its first and last tick."""
    ticks = [int(t) for t in axes.xaxis.get_majorticklocs()
             if axes.get_xlim()[0] <= t <= axes.get_xlim()[1]]
    return ticks[0], ticks[-1]


def tick_texts(axis):
    """The labels of the ticks an axis shows, within its limits."""
    low, high = sorted(axis.get_view_interval())
    return [tick.label1.get_text() for tick in axis.get_major_ticks()
            if low <= tick.get_loc() <= high]


def panels(fig):
    return fig.axes


def curves(axes, kind):
    """The lines of one kind ("step" or "exact"), by step."""
    found = {}
    for line in axes.get_lines():
        gid = line.get_gid() or ""
        if gid.startswith(kind + " "):
            found[int(gid.split()[1])] = line
    return found


def key_texts(fig):
    legend = fig.axes[0].get_legend()
    return [text.get_text() for text in legend.get_texts()]


def key_title(fig):
    return fig.axes[0].get_legend().get_title().get_text()


@pytest.fixture(scope="session")
def home(tmp_path_factory):
    """A home of the tests' own, where matplotlib keeps its font cache."""
    return tmp_path_factory.mktemp("home")


@pytest.fixture
def tool_run(home):
    return lambda *args, **kwargs: _tool_run(home, *args, **kwargs)


def plain_env(home):
    """The environment a tool runs in: PATH, a home, and numpy's SIMD
    switched off where the tests' own is, so that both draw alike."""
    return dict({"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home)}, **{
        name: os.environ[name] for name in ["NPY_DISABLE_CPU_FEATURES"] if name in os.environ})


def _tool_run(home, arguments, cwd, stdin=None, env=None, pass_fds=()):
    environment = dict(plain_env(home), LC_ALL="C.UTF-8")
    environment.update(env or {})
    done = subprocess.run([PLOT] + arguments, cwd=cwd, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, timeout=60, pass_fds=pass_fds)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


# --- The command line -------------------------------------------------------


def test_help_and_version(tmp_path, tool_run):
    for option in ("-h", "--help"):
        status, out, err = tool_run([option], tmp_path)
        assert (status, err) == (0, "")
        assert out.splitlines()[0] == USAGE
        assert "--no-exact" in out and "--exact-table" in out and "--version" in out
    status, out, err = tool_run(["--version"], tmp_path)
    assert (status, err) == (0, "")
    assert re.fullmatch(r"rodheat-plot \d+\.\d+\.\d+\n", out), out


@pytest.mark.parametrize("arguments, message", [
    ("--bogus", "unknown option --bogus"),
    ("-x result.txt", "unknown option -x"),
    ("a.txt b.png c", "too many arguments"),
    ("--exact-table --no-exact", "--exact-table and --no-exact exclude each other"),
    ("--exact-table result.txt x.png", "--exact-table writes no picture, so it takes no OUTPUT"),
    ("result.txt x.bmp", "cannot tell a picture format from the name of x.bmp: it should end"
     " in .png, .svg, .pdf, .jpg, .jpeg or .gif"),
    ("result.txt dir/x.png.txt", "cannot tell a picture format from the name of"
     " dir/x.png.txt: it should end in .png, .svg, .pdf, .jpg, .jpeg or .gif"),
    ("--\x1b[2J", "unknown option --\\x1B[2J"),
    ("--animate", "argument --animate: expected one argument"),
    ("--no-ex", "unknown option --no-ex"),
    ("--exact-table --animate x.gif", "--exact-table and --animate exclude each other"),
])
def test_usage_errors(tmp_path, arguments, message, tool_run):
    status, out, err = tool_run(arguments.split(" "), tmp_path)
    assert (status, out) == (2, "")
    assert err == "%s: %s (%s)\n" % (NAME, message, USAGE)


@pytest.mark.parametrize("redirect", ["2>&-", "2>/dev/full"])
def test_usage_error_where_standard_error_cannot_be_written(tmp_path, home, redirect):
    done = subprocess.run(["sh", "-c", '"$0" --bogus ' + redirect, PLOT], cwd=tmp_path,
                          capture_output=True, env=plain_env(home))
    assert (done.returncode, done.stdout, done.stderr) == (2, b"", b"")


def test_options_anywhere_and_with_their_values_joined(tmp_path, run, tool_run):
    """Options may follow the files, and --animate=GIF is --animate GIF."""
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    for arguments, made in ((["result.txt", "--no-exact", "plain.png"], "plain.png"),
                            (["--animate=steps.gif"], "steps.gif")):
        status, out, err = tool_run(arguments, tmp_path)
        assert (status, out, err) == (0, "%s: wrote %s\n" % (NAME, made), "")
    assert (tmp_path / "plain.png").read_bytes() == picture_of_plan(
        drawing.make_plan(reading.read_result(run("5 0 100")), False))


FORMATS = [
    ("x.png", b"\x89PNG"), ("X.PNG", b"\x89PNG"), ("x.svg", b"<?xm"),
    ("x.pdf", b"%PDF"), ("x.jpg", b"\xff\xd8\xff\xe0"), ("x.JPEG", b"\xff\xd8\xff\xe0"),
    ("x.gif", b"GIF8"), ("picture", b"\x89PNG"),
]


@pytest.mark.parametrize("output, magic", FORMATS)
def test_formats_by_extension(run, output, magic):
    """The format is the extension's, in either case, PNG without one; the
    picture as save() writes it for the tool."""
    chosen = command.parse_command_line(["result.txt", output])["format"]
    stream = io.BytesIO()
    command.save(figure_of(run("3 20 80")), stream, chosen)
    assert stream.getvalue()[:4] == magic


@pytest.mark.parametrize("output, magic", [FORMATS[i] for i in (1, 2, 6, 7)])
def test_pictures_written_by_the_tool(tmp_path, run, output, magic, tool_run):
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    status, out, err = tool_run(["result.txt", output], tmp_path)
    assert (status, out, err) == (0, "%s: wrote %s\n" % (NAME, output), "")
    assert (tmp_path / output).read_bytes()[:4] == magic
    assert sorted(os.listdir(tmp_path)) == sorted(["result.txt", output])


def test_default_files_and_mode(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("10 0 100"))
    old = os.umask(0o022)
    try:
        status, out, err = tool_run([], tmp_path)
    finally:
        os.umask(old)
    assert (status, out, err) == (0, "%s: wrote result.png\n" % NAME, "")
    picture = (tmp_path / "result.png").read_bytes()
    # The PNG header: 1000 by 600 pixels.
    assert picture[16:24] == bytes.fromhex("000003e800000258")
    assert stat.S_IMODE(os.stat(tmp_path / "result.png").st_mode) == 0o644


# --- Every argument is a file ---------------------------------------------


def test_names_are_files_never_assignments_or_standard_input(tmp_path, run, tool_run):
    """A name with "=" is a file, "-" a file named "-"; standard input,
    holding another run, is never read for them."""
    other = run("3 20 80")
    (tmp_path / "S=20.txt").write_bytes(run("20 0 100"))
    (tmp_path / "-").write_bytes(run("5 0 100"))
    (tmp_path / "dir=").mkdir()
    (tmp_path / "dir=" / "summary").write_text("kept\n")
    for name in ("S=20.txt", "-"):
        status, out, err = tool_run(["--", name, "out.svg"], tmp_path, stdin=other)
        assert (status, err) == (0, ""), err
        assert (tmp_path / "out.svg").read_bytes() == picture_of(
            (tmp_path / name).read_bytes(), "svg")
    status, out, err = tool_run(["dir=/some/where", "out.png"], tmp_path, stdin=other)
    assert (status, out) == (1, "")
    assert err == "%s: cannot read dir=/some/where: No such file or directory\n" % NAME
    assert (tmp_path / "dir=" / "summary").read_text() == "kept\n"
    assert sorted(os.listdir(tmp_path / "dir=")) == ["summary"]


def test_pipes_and_standard_input_read_as_files(tmp_path, run, tool_run):
    data = run("20 0 100")
    status, out, err = tool_run(["/dev/stdin", "piped.png"], tmp_path, stdin=data)
    assert (status, err) == (0, ""), err
    # A process substitution: a pipe that the tool gets as /dev/fd/N.
    reader, writer = os.pipe()
    try:
        pid = os.fork()
        if pid == 0:
            os.close(reader)
            os.write(writer, data)
            os._exit(0)
        os.close(writer)
        writer = None
        status, out, err = tool_run(["/dev/fd/%d" % reader, "substituted.png"], tmp_path,
                                    pass_fds=(reader,))
        os.waitpid(pid, 0)
    finally:
        os.close(reader)
        if writer is not None:
            os.close(writer)
    assert (status, err) == (0, ""), err
    assert (tmp_path / "piped.png").read_bytes() == (tmp_path / "substituted.png").read_bytes()


def test_nothing_from_the_environment_runs(tmp_path, run, tool_run):
    """TMPDIR is never pasted into anything, and a matplotlibrc in the
    working directory (text.usetex would run latex) changes nothing."""
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    planted = tmp_path / "planted"
    tmpdir = '%s"; system("touch %s"); print "' % (tmp_path, planted)
    status, out, err = tool_run(["result.txt", "plain.png"], tmp_path, env={"TMPDIR": tmpdir})
    assert (status, err) == (0, ""), err
    (tmp_path / "matplotlibrc").write_text("text.usetex: True\nlines.linewidth: 9\n")
    status, out, err = tool_run(["result.txt", "rc.png"], tmp_path,
                                env={"MATPLOTLIBRC": str(tmp_path / "matplotlibrc")})
    assert (status, err) == (0, ""), err
    assert not planted.exists()
    assert (tmp_path / "plain.png").read_bytes() == (tmp_path / "rc.png").read_bytes()


@pytest.mark.parametrize("where", ["cwd", "MATPLOTLIBRC", "MATPLOTLIBRC folder", "home"])
def test_no_matplotlibrc_is_read(tmp_path, run, home, tool_run, where):
    """A matplotlibrc that is not text, wherever matplotlib would look for
    one, is never read."""
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    rc = {"cwd": tmp_path, "MATPLOTLIBRC": tmp_path / "rc", "MATPLOTLIBRC folder": tmp_path / "rc",
          "home": tmp_path / "home" / ".config" / "matplotlib"}[where]
    rc.mkdir(parents=True, exist_ok=True)
    (rc / "matplotlibrc").write_bytes(b"lines.linewidth: 9\n# \xff\xfe not UTF-8\n")
    env = {"MATPLOTLIBRC": str(rc / "matplotlibrc")} if where == "MATPLOTLIBRC" else \
        {"MATPLOTLIBRC": str(rc)} if where == "MATPLOTLIBRC folder" else \
        {"HOME": str(tmp_path / "home"), "XDG_CACHE_HOME": str(home / ".cache")} \
        if where == "home" else {}
    status, out, err = tool_run(["result.txt", "rc.png"], tmp_path, env=env)
    assert (status, out, err) == (0, "%s: wrote rc.png\n" % NAME, "")
    assert (tmp_path / "rc.png").read_bytes() == picture_of(run("5 0 100"))


# --- Failures ---------------------------------------------------------------


FAILURES = [
    # (file name, its bytes or None for none, output, message)
    ("missing.txt", None, "dir/x.png", "cannot read missing.txt: No such file or directory"),
    ("a\x1b[2Jb.txt", None, "dir/x.png", "cannot read a\\x1B[2Jb.txt: No such file or directory"),
    ("dir", None, "dir/x.png", "cannot read dir: Is a directory"),
    ("empty.txt", b"", "dir/x.png", "empty.txt is empty, not a rodheat result file"),
    ("bad.txt", b"1 2 abc \n", "dir/x.png",
     'bad.txt is not a rodheat result file: line 1, value 3, "abc", is not a number'),
    ("gap.txt", b"1 2 \n\n3 4 \n", "dir/x.png",
     "gap.txt is not a rodheat result file: line 2 is empty"),
    ("short.txt", b"1 2 3 \n1 2 3 \n1 2 \n", "dir/x.png",
     "short.txt is not a rodheat result file: line 3 has 2 values, 3 expected"),
    ("one.txt", b"1 \n1 1 \n1 2 3 \n", "dir/x.png",
     "one.txt is not a rodheat result file: line 3 has 3 values, 2 expected"),
    ("single.txt", b"1 \n1 \n", "dir/x.png",
     "single.txt is not a rodheat result file: line 2 has 1 value, 2 expected"),
    ("twice.txt", b"5 \n5 7 \n", "dir/x.png",
     'twice.txt is not a rodheat result file: line 2 has two values, "5" and "7",'
     " for one section"),
    ("control.txt", b'1 2\x1b[2J"\\\x01 \n', "dir/x.png",
     'control.txt is not a rodheat result file: line 1, value 2, "2\\x1B[2J\\"\\\\\\x01",'
     " is not a number"),
    ("long.txt", b"1 1234567890123456789012345x \n", "dir/x.png",
     'long.txt is not a rodheat result file: line 1, value 2, "123456789012345678901234...",'
     " is not a number"),
    ("huge.txt", b"0 1e999 100 \n", "dir/x.png",
     'huge.txt is not a rodheat result file: line 1, value 2, "1e999", is beyond the range'
     " of doubles"),
    ("signed.txt", b"0 +inf 100 \n", "dir/x.png",
     'signed.txt is not a rodheat result file: line 1, value 2, "+inf", is not a number'),
    ("word.txt", b"0 infinity 100 \n", "dir/x.png",
     'word.txt is not a rodheat result file: line 1, value 2, "infinity", is not a number'),
    ("under.txt", b"0 1_0 100 \n", "dir/x.png",
     'under.txt is not a rodheat result file: line 1, value 2, "1_0", is not a number'),
    ("rows.txt", b"1 2 \n" * 12, "dir/x.png",
     "rows.txt is not a rodheat result file: more than 11 rows"),
    ("nothing.txt", b"inf nan \n", "dir/x.png",
     "nothing.txt has no value that can be drawn, only inf and nan"),
    ("result.txt", "run", "/missing/dir/x.png",
     "cannot write /missing/dir/x.png: No such file or directory"),
    ("result.txt", "run", "result.txt/x.png", "cannot write result.txt/x.png: Not a directory"),
    ("result.txt", "run", "dir", "cannot write dir: Is a directory"),
]


@pytest.mark.parametrize("name, content, output, message", FAILURES)
def test_failures_say_one_line_and_leave_nothing(tmp_path, run, name, content, output, message, tool_run):
    (tmp_path / "dir").mkdir()
    if content == "run":
        content = run("3 20 80")
    if content is not None:
        (tmp_path / name).write_bytes(content)
    before = sorted(os.listdir(tmp_path))
    status, out, err = tool_run([name, output], tmp_path)
    assert (status, out) == (1, "")
    assert err == "%s: %s\n" % (NAME, message)
    assert sorted(os.listdir(tmp_path)) == before
    assert os.listdir(tmp_path / "dir") == []


def limited(megabytes):
    """A child's address space at most this large, as a fault would exceed it."""
    import resource
    size = megabytes << 20
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (size, size))


@pytest.mark.parametrize("command, message", [
    # Endless: a byte no row holds, at the first byte; a 12th row.
    ('"$0" /dev/zero x.png', '/dev/zero is not a rodheat result file: line 1, value 1,'
     ' "%s...", is not a number' % ("\\x00" * 24)),
    ('yes "1 2 " | "$0" /dev/stdin x.png', "/dev/stdin is not a rodheat result file: more"
     " than 11 rows"),
    ('(echo 0 1; yes 0) | "$0" /dev/stdin x.png', "/dev/stdin is not a rodheat result"
     " file: line 2 has 1 value, 2 expected"),
    # Fields that a backtracking reader takes minutes or years to judge.
    ('"$0" many.txt x.png', 'many.txt is not a rodheat result file: line 1, value 42,'
     ' "1-5", is not a number'),
    ('"$0" digits.txt x.png', 'digits.txt is not a rodheat result file: line 1, value 1,'
     ' "%s...", is not a number' % ("1" * 24)),
    # A field over a megabyte long; a byte no row holds in a line's second
    # megabyte, in a field that began in its first.
    ('cat split.txt /dev/zero | "$0" /dev/stdin x.png', '/dev/stdin is not a rodheat result'
     ' file: line 1, value 524288, "%s...", is not a number' % ("1" * 24)),
    ('"$0" stray.txt x.png', 'stray.txt is not a rodheat result file: line 1, value'
     ' 600001, "2,0", is not a number'),
])
def test_refused_at_once_in_little_memory(tmp_path, home, command, message):
    """Whatever follows the first byte that no row holds is not read: an
    endless file is refused in one line, in bounded memory, and so is any
    malformed file of a megabyte, in one pass over it."""
    (tmp_path / "many.txt").write_bytes(b"1 " + b"20 " * 40 + b"1-5 \n")
    (tmp_path / "digits.txt").write_bytes(b"1" * 1500000 + b"e \n")
    (tmp_path / "split.txt").write_bytes(b"0 " * 524287 + b"1" * 100 + b"x")
    (tmp_path / "stray.txt").write_bytes(b"0 " * 600000 + b"2,0 \n")
    done = subprocess.run(["bash", "-c", command, PLOT], cwd=tmp_path, capture_output=True,
                          env=plain_env(home), timeout=60,
                          preexec_fn=limited(2048))
    assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == (
        1, "", "%s: %s\n" % (NAME, message))
    assert not (tmp_path / "x.png").exists()


def test_a_failed_run_keeps_the_picture(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    (tmp_path / "bad.txt").write_bytes(b"1 2 abc \n")
    assert tool_run([], tmp_path)[0] == 0
    kept = (tmp_path / "result.png").read_bytes()
    assert tool_run(["bad.txt", "result.png"], tmp_path)[0] == 1
    assert (tmp_path / "result.png").read_bytes() == kept


@pytest.mark.skipif(os.geteuid() == 0, reason="root writes into a read-only directory")
def test_read_only_directory(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    (tmp_path / "dir").mkdir(mode=0o555)
    status, out, err = tool_run(["result.txt", "dir/x.png"], tmp_path)
    assert (status, err) == (1, "%s: cannot write dir/x.png: Permission denied\n" % NAME)


def test_current_folder_gone(tmp_path, run, home):
    """A relative output in a current folder removed under the tool is
    refused in one line, as any other output that cannot be written."""
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    (tmp_path / "gone").mkdir()
    done = subprocess.run(["sh", "-c", 'cd gone && rmdir ../gone && exec "$0" ../result.txt x.png',
                           PLOT], cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=dict(plain_env(home), LC_ALL="C.UTF-8"), timeout=60)
    assert (done.returncode, done.stderr.decode()) == (
        1, "%s: cannot write x.png: No such file or directory\n" % NAME)


def test_crlf_files_read_as_lf_files(run):
    data = run("20 0 100")
    plain = drawing.make_plan(reading.read_result(data))
    crlf = drawing.make_plan(reading.read_result(data.replace(b"\n", b"\r\n")))
    assert crlf.title == plain.title
    assert [c.key for c in crlf.curves] == [c.key for c in plain.curves]
    for a, b in zip(crlf.curves, plain.curves):
        assert np.array_equal(a.values, b.values) and np.array_equal(a.exact, b.exact)
    assert table_of(data.replace(b"\n", b"\r\n")) == table_of(data)


# --- The exact solution ---------------------------------------------------


def exact_rows(result):
    """The exact solution at every section, a row for each step."""
    return exact.solution(np.arange(result.sections), result.sections,
                          range(len(result.rows)), result.t1, result.t2)


def table_of(data):
    out = []
    exact.exact_table(reading.read_result(data, keep_lines=True), out.append)
    return b"".join(out)


def erfc_images(x, t, length, a):
    """The fraction w by the method of images: the rod's solution as a sum
    of the infinite rod's, mirrored at both ends."""
    if t == 0:
        return 1.0 if x == length else 0.0
    root = 2 * math.sqrt(a * t)
    return sum(math.erfc(((2 * n + 1) * length - x) / root)
               - math.erfc(((2 * n + 1) * length + x) / root) for n in range(4))


@pytest.mark.parametrize("answers", ["2 0 100", "3 20 80", "5 0 100", "20 0 100",
                                     "27 60 -40", "200 0 100"])
def test_exact_table_against_the_method_of_images(run, answers):
    sections, t1, t2 = (float(word) for word in answers.split())
    sections = int(sections)
    rows = [line.split() for line in run(answers).decode().splitlines()]
    lines = [line.split(" ") for line in table_of(run(answers)).decode().splitlines()]
    assert len(lines) == 11 * sections
    length, a = sections - 1, 0.00064 * sections * sections
    for step, section, value, exact, difference in lines:
        step, section = int(step), int(section)
        assert value == rows[step][section]
        expected = t1 + (t2 - t1) * erfc_images(section, step, length, a)
        if step == 0:
            assert float(exact) == expected
        assert abs(float(exact) - expected) <= 1e-9 * abs(t2 - t1), (step, section)
        assert abs(float(difference) - (float(value) - float(exact))) <= 1e-12 * abs(t2 - t1)


def test_exact_solution_against_a_finer_scheme(run):
    """The scheme itself on a grid 16 times finer, with steps short enough
    for its coefficient to be 1/6, at section x = i and step k: within half
    a percent of T2 - T1."""
    sections, fine = 20, 16
    length, a = sections - 1, 0.00064 * sections * sections
    n = length * fine
    sub_steps = int(6 * a * fine * fine) + 1
    r = a * fine * fine / sub_steps
    u = np.zeros(n + 1)
    u[n] = 100.0
    exact = exact_rows(reading.read_result(run("20 0 100")))
    for step in range(1, 11):
        for _ in range(sub_steps):
            u[1:-1] = u[1:-1] + r * (u[:-2] - 2 * u[1:-1] + u[2:])
        assert np.max(np.abs(exact[step] - u[::fine])) < 0.5, step


@pytest.mark.parametrize("content, message", [
    (b"7 \n5 5 \n", "one section has no exact solution"),
    (b"inf 0 1 \n0 0 1 \n", "the ends of the first row are not finite, so there is no"
     " exact solution"),
])
def test_no_table_without_an_exact_solution(tmp_path, content, message, tool_run):
    (tmp_path / "r.txt").write_bytes(content)
    status, out, err = tool_run(["--exact-table", "r.txt"], tmp_path)
    assert (status, out, err) == (1, "", "%s: r.txt: %s\n" % (NAME, message))


def test_exact_table_of_values_left_out(tmp_path, tool_run):
    """And the table of the default file as the tool writes it."""
    (tmp_path / "result.txt").write_bytes(b"0 0 100 \n0 nan 100 \n")
    status, out, err = tool_run(["--exact-table"], tmp_path)
    assert (status, err) == (0, "")
    assert out.encode() == table_of(b"0 0 100 \n0 nan 100 \n")
    step, section, value, exact, difference = out.splitlines()[4].split(" ")
    assert (step, section, value, difference) == ("1", "1", "nan", "-")
    assert abs(float(exact) - 100 * erfc_images(1, 1, 2, 0.00064 * 9)) < 1e-12


# --- The key, the curves and the panels -------------------------------------


@pytest.mark.parametrize("answers, exact, keys", [
    ("5 0 100", True, "0: 0, 1: 1.6, 2: 3.14, 3: 4.52, 4: 5.58, 5: 6.27, 6: 6.62, 7: 6.73,"
     " 8: 6.66, 9: 6.48, 10: 6.21, exact"),
    ("200 0 100", True, "0: 0, 1: 2470, 2: 126000, 3: 8e6, 4: 5.75e8, 5: 4.98e10, 6: 4.34e12,"
     " 7: 3.81e14, 8: 3.38e16, 9: 3.02e18, 10: 2.73e20, exact"),
    ("5 0 100", False, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10"),
    ("1 5 7", True, "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10"),
])
def test_key(run, answers, exact, keys):
    fig = figure_of(run(answers), exact)
    assert ", ".join(key_texts(fig)) == keys
    assert key_title(fig) == {
        ("5 0 100", True): "step: largest |T - exact|",
        ("200 0 100", True): "step: largest |T - exact|",
        ("5 0 100", False): "step",
        ("1 5 7", True): "step\n(no exact solution:\none section has\nno rod between\nthe ends)",
    }[answers, exact]


def test_key_of_differences_beyond_the_doubles():
    data = b"1.79769e+308 0 0 -1.79769e+308 \n1.79769e+308 1e308 -1e308 -1.79769e+308 \n"
    assert key_texts(figure_of(data))[1] == "1: 2.8e308"


def test_key_says_what_it_left_out():
    fig = figure_of(b"0 0 0 100 \n0 inf 12 100 \n0 nan -inf 100 \n")
    assert key_texts(fig)[1:3] == ["1: 12 (1 left out)", "2: 0 (2 left out)"]


def test_short_rods_draw_the_exact_curve_where_the_key_measures(run):
    """At 2 sections the ends are held, so the key says 0 at every step,
    and the dashed curves lie on the steps' own; on every rod that is not
    thinned the exact curves pass through the sections alone."""
    fig = figure_of(run("2 0 100"))
    steps, exacts = curves(fig.axes[0], "step"), curves(fig.axes[0], "exact")
    assert key_texts(fig)[:11] == ["%d: 0" % k for k in range(11)]
    for k in range(11):
        assert list(exacts[k].get_xdata()) == list(steps[k].get_xdata()) == [0, 1]
        assert list(exacts[k].get_ydata()) == list(steps[k].get_ydata()) == [0, 100]
    fig = figure_of(run("5 0 100"))
    for k, line in curves(fig.axes[0], "exact").items():
        assert list(line.get_xdata()) == [0, 1, 2, 3, 4]


def test_one_section(run):
    """One section is drawn at section 0 alone (its step rows show it
    twice), and the key says why there is no exact curve."""
    fig = figure_of(run("1 5 7"))
    upper = fig.axes[0]
    for line in curves(upper, "step").values():
        assert list(line.get_xdata()) == [0]
    assert curves(upper, "exact") == {}
    assert tick_texts(upper.xaxis) == ["0"]
    assert upper.get_title() == "rodheat: 1 section, 10 steps"


def test_a_first_row_ending_in_inf_has_no_exact_curve():
    data = b"0 1.79769e+308 -1.79769e+308 inf \n0 5 nan 1e+308 \n"
    fig = figure_of(data)
    upper = fig.axes[0]
    assert upper.get_title() == "rodheat: 4 sections, 1 step; 2 values left out (inf, nan)"
    assert upper.get_ylabel() == "temperature / 1e308"
    drawn = sum(int(np.count_nonzero(~np.isnan(line.get_ydata().astype(float))))
                for line in curves(upper, "step").values())
    assert drawn == 6  # every finite value, the largest doubles too
    assert curves(upper, "exact") == {}
    assert key_title(fig) == "step\n(no exact solution:\nthe first row's ends\nare not finite)"


VIRIDIS = ["#440154", "#482475", "#414487", "#355f8d", "#2a788e", "#21918c", "#22a884",
           "#44bf70", "#7ad151", "#bddf26", "#fde725"]


@pytest.mark.parametrize("answers", ["20 0 100", "200 0 100"])
def test_colours_dashes_and_panels(run, answers):
    """Every step in its viridis colour, from dark purple to yellow, solid;
    the exact solution at the same step dashed in the same colour, and a
    black dashed "exact" in the key; a run whose rows are far apart has a
    lower panel with the same curves."""
    fig = figure_of(run(answers))
    assert len(fig.axes) == (2 if answers.startswith("200") else 1)
    for axes in fig.axes:
        steps, exacts = curves(axes, "step"), curves(axes, "exact")
        assert sorted(steps) == sorted(exacts) == list(range(11))
        for k in range(11):
            assert steps[k].get_color() == exacts[k].get_color() == VIRIDIS[k]
            assert steps[k].get_linestyle() == "-"
            assert exacts[k].get_linestyle() == "--"
    handles = fig.axes[0].get_legend().legend_handles \
        if hasattr(fig.axes[0].get_legend(), "legend_handles") \
        else fig.axes[0].get_legend().legendHandles
    assert handles[-1].get_linestyle() == "--" and handles[-1].get_color() == "black"
    assert fig.get_size_inches()[1] * fig.dpi == (900 if len(fig.axes) == 2 else 600)


def test_colours_of_a_shorter_file():
    """The colours of a file of fewer rows are spread over viridis alike:
    of four rows, the 1st, 4th, 8th and 11th colour."""
    fig = figure_of(b"0 0 100 \n0 1 100 \n0 2 100 \n0 3 100 \n")
    assert [line.get_color() for _, line in sorted(curves(fig.axes[0], "step").items())] == [
        VIRIDIS[0], VIRIDIS[3], VIRIDIS[7], VIRIDIS[10]]


def test_axes_of_a_stable_and_an_unstable_run(run):
    fig = figure_of(run("20 0 100"))
    upper = fig.axes[0]
    # The exact curves keep within the end temperatures, and so does the axis.
    for line in curves(upper, "exact").values():
        assert 0 <= min(line.get_ydata()) and max(line.get_ydata()) <= 100
    assert tick_texts(upper.yaxis) == ["0", "20", "40", "60", "80", "100"]
    fig = figure_of(run("200 0 100"))
    upper, lower = fig.axes
    assert upper.get_ylabel() == "temperature / 1e20"
    assert lower.get_ylabel() == "|T - T1|, T1 = 0; logarithmic, 0 left out"
    assert tick_texts(lower.yaxis) == [
        "0.01", "1", "100", "10000", "1e6", "1e8", "1e10", "1e12", "1e14", "1e16", "1e18",
        "1e20"]
    for axes in (upper, lower):
        assert axes.yaxis.get_offset_text().get_text() == ""
        assert not any("10^" in t.get_text() or "×" in t.get_text()
                       for t in axes.get_yticklabels())


def reaches(values, floor):
    return np.abs(np.where(np.isfinite(values), values, 0)) >= floor


@pytest.mark.parametrize("answers, exact, start, lowest, title", [
    ("200 0 100", True, 110, "0.01", "rodheat: 200 sections, 10 steps; unstable: a = 25.6"
     " exceeds 0.5; sections 110 to 199 shown"),
    ("100 0 100", True, 55, "0.01", "rodheat: 100 sections, 10 steps; unstable: a = 6.4"
     " exceeds 0.5; sections 55 to 99 shown"),
    ("200 0 100", False, 189, "100", "rodheat: 200 sections, 10 steps; unstable: a = 25.6"
     " exceeds 0.5; sections 189 to 199 shown"),
    ("2001 0 100", True, 1900, "0.01", "rodheat: 2001 sections, 10 steps; unstable: a ="
     " 2562.56 exceeds 0.5; sections 1900 to 2000 shown"),
    ("100000 0 100", True, 99880, "0.01", "rodheat: 100000 sections, 10 steps; unstable:"
     " a = 6.4e6 exceeds 0.5; sections 99880 to 99999 shown"),
    ("60 1e306 -1e306", True, 0, None, "rodheat: 60 sections, 10 steps; unstable: a ="
     " 2.304 exceeds 0.5; 47 values left out (inf, nan)"),
    ("20 0 100", True, 0, None, "rodheat: 20 sections, 10 steps"),
])
def test_the_panels_begin_where_the_values_are(run, answers, exact, start, lowest, title):
    """Both panels begin where a value or the exact solution reaches the
    lower panel's scale, as the title and the section label say: before it
    every value (and exact value, if the label says so) is below the lowest
    tick; but the scheme's values take a tenth of the width at least, so
    they are never a stack of dots at the edge."""
    data = run(answers)
    fig = figure_of(data, exact)
    upper = fig.axes[0]
    assert upper.get_title().replace("\n", " ") == title
    assert sections_shown(upper)[0] == start
    last = sections_shown(upper)[1]
    if lowest is None:
        assert len(fig.axes) == 1
        return
    lower = fig.axes[1]
    floor = lower.get_ylim()[0]
    assert drawing.styled(floor) == lowest
    result = reading.read_result(data)
    values = np.array([row.dense() for row in result.rows]) - result.t1
    label = lower.get_xlabel()
    if start == 0:
        assert label == "section index"
        return
    assert re.fullmatch(r"section index; before section %d every (\|T - T1\|"
                        r"|\|T - T1\| and \|exact - T1\|) is below %s"
                        % (start, re.escape(lowest)), label)
    assert not reaches(values[:, :start], floor).any()
    if "exact" in label:
        assert not reaches(exact_rows(result)[:, :start] - result.t1, floor).any()
    nonzero = np.flatnonzero(reaches(values, floor).any(axis=0))
    # A tenth of the width, less the rounding of the start to a tick.
    assert (last - nonzero[0]) * 12 >= last - start


def test_labels_and_key_clear_of_each_other(run):
    """Constrained layout: the key right of the plots, and no label over
    the ticks, the frame or another label; at 200 sections (ticks such as
    10000) and at 100000 (1e70) as well."""
    for answers in ("20 0 100", "200 0 100", "100000 0 100"):
        fig = figure_of(run(answers))
        renderer = fig.canvas.get_renderer()
        upper = fig.axes[0]
        key = upper.get_legend().get_window_extent(renderer)
        for axes in fig.axes:
            frame = axes.get_window_extent(renderer)
            assert key.x0 >= frame.x1
            ticks = [t.get_window_extent(renderer) for t in axes.get_yticklabels()
                     if t.get_text()]
            label = axes.yaxis.label.get_window_extent(renderer)
            assert all(label.x1 <= tick.x0 for tick in ticks), answers
            assert label.x0 >= 0
            xticks = [t.get_window_extent(renderer) for t in axes.get_xticklabels()
                      if t.get_text()]
            for left, right in zip(xticks, xticks[1:]):
                assert left.x1 < right.x0, answers
        assert key.x1 <= fig.bbox.x1


@pytest.mark.parametrize("answers, title", [
    ("3 20 80", "rodheat: 3 sections, 10 steps"),
    ("1 5 7", "rodheat: 1 section, 10 steps"),
    ("27 0 100", "rodheat: 27 sections, 10 steps"),
    ("28 0 100", "rodheat: 28 sections, 10 steps; unstable: a = 0.50176 exceeds 0.5"),
])
def test_titles(run, answers, title):
    assert figure_of(run(answers)).axes[0].get_title() == title


def test_section_ticks_on_whole_sections(run):
    fig = figure_of(run("3 20 80"))
    assert tick_texts(fig.axes[0].xaxis) == ["0", "1", "2"]


@pytest.mark.parametrize("width, bucket, coefficient", [
    (2001, 3, "2562.56"), (4001, 5, "10245.1"), (40001, 41, "1.02405e6"),
])
def test_thinned_rods_keep_every_spike(width, bucket, coefficient):
    """A long rod is drawn by the lowest and highest value of each run of
    sections, so a spike of one section is never lost; the title says so."""
    rows = np.zeros((2, width))
    rows[0] = 1.0
    rows[1, width // 3] = 5.0
    rows[1, width // 3 + 1] = -3.0
    rows[1, width - 1] = 1.0
    data = b"".join(b" ".join(b"%g" % v for v in row) + b" \n" for row in rows)
    fig = figure_of(data, False)
    upper = fig.axes[0]
    assert upper.get_title().replace("\n", " ") == (
        "rodheat: %d sections, 1 step; unstable: a = %s exceeds 0.5; sections thinned:"
        " the lowest and highest of every %d drawn" % (width, coefficient, bucket))
    line = curves(upper, "step")[1]
    y = line.get_ydata()
    assert len(y) <= 2 * drawing.THIN_COLUMNS
    assert max(y) == 5.0 and min(y) == -3.0 and y[-1] == 1.0
    assert sections_shown(upper) == (0, width - 1)
    # The exact curve, at the ends of the runs, stays within the rod.
    exact_x = curves(figure_of(data).axes[0], "exact")[1].get_xdata()
    assert (exact_x[0], exact_x[-1]) == (0, width - 1) and len(exact_x) <= 2 * drawing.THIN_COLUMNS


def kept_by_runs(line, values, first, bucket):
    """Asserts that a thinned line holds, in order, sections' own values,
    each once, at most two of each run of `bucket` sections from `first`
    and each run's lowest and highest among them: none lost, none added."""
    x, y = line.get_xdata().astype(int), np.asarray(line.get_ydata(), dtype=float)
    last = values.size - 1
    assert np.all(np.diff(x) > 0) and first <= x[0] and x[-1] <= last
    assert np.array_equal(y, values[x])
    run = (x - first) // bucket
    assert np.array_equal(np.unique(run), np.arange(-(-(last + 1 - first) // bucket)))
    assert np.bincount(run).max() <= 2
    heads = np.flatnonzero(np.diff(run, prepend=-1))
    shown = values[first:]
    for extreme in (np.minimum, np.maximum):
        assert np.array_equal(extreme.reduceat(y, heads),
                              extreme.reduceat(shown, np.arange(0, shown.size, bucket)))


@pytest.mark.parametrize("width, departs, first, bucket", [
    (2001, 0, 0, 3), (2002, 0, 0, 3), (2003, 0, 0, 3), (40001, 0, 0, 41),
    (10000, 3000, 3000, 7), (10002, 3000, 2000, 9)])
def test_thinned_runs_to_their_last_section(width, departs, first, bucket):
    """Every run of a thinned rod keeps its extremes, the last run too,
    whether it is whole or holds one section or a few; the exact curve
    passes through both ends of every run, the rod's last section last,
    each once; and so in both panels."""
    rng = np.random.default_rng(width)
    rows = np.zeros((2, width))
    rows[0, -1] = 1000.0
    rows[1, departs:] = rng.uniform(-3, 5, width - departs)
    rows[1, -1] = 7.0
    data = b"".join(b" ".join(b"%.17g" % v for v in row) + b" \n" for row in rows)
    result = reading.read_result(data)
    fig = figure_of(data)
    upper, lower = fig.axes
    assert sections_shown(upper) == (first, width - 1)
    assert ("every %d drawn" % bucket) in upper.get_title().replace("\n", " ")
    starts = np.arange(first, width, bucket)
    ends = np.append(starts[1:] - 1, width - 1)
    u = exact_rows(result)
    for axes, shown in ((upper, lambda v: v), (lower, np.abs)):
        for step in (0, 1):
            kept_by_runs(curves(axes, "step")[step], shown(rows[step]), first, bucket)
            line = curves(axes, "exact")[step]
            x = line.get_xdata().astype(int)
            assert np.array_equal(x, np.union1d(starts, ends))
            assert np.allclose(line.get_ydata(), shown(u[step, x]), rtol=1e-15, atol=0)


def test_thinned_zoomed_rod_under_a_long_title(run):
    assert sections_shown(figure_of(run("100000 0 100"), False).axes[0])[0] >= 99980
    rows = np.zeros((2, 10000))
    rows[0, -1] = 100
    rows[1, 3000] = 0.1
    rows[1, -9:] = 1e10
    data = b"".join(b" ".join(b"%g" % v for v in row) + b" \n" for row in rows)
    fig = figure_of(data, False)
    assert fig.axes[0].get_title() == (
        "rodheat: 10000 sections, 1 step; unstable: a = 64000 exceeds 0.5;\nsections 3000"
        " to 9999 shown, the lowest and highest of every 7 drawn")
    assert fig.axes[1].get_xlabel() == (
        "section index; before section 3000 every |T - T1| is below 0.1")


def test_an_overflowing_run(run):
    fig = figure_of(run("60 1e306 -1e306"))
    assert re.fullmatch(r"rodheat: 60 sections, 10 steps; unstable: a = 2.304 exceeds 0.5;"
                        r" \d+ values left out \(inf, nan\)", fig.axes[0].get_title())


def test_left_out_values_said_on_standard_error(tmp_path, tool_run):
    (tmp_path / "r.txt").write_bytes(b"0 1 inf 100 \n0 nan 5 100 \n")
    status, out, err = tool_run(["r.txt", "r.png"], tmp_path)
    assert (status, out) == (0, "%s: wrote r.png\n" % NAME)
    assert err == "%s: left out 2 values that cannot be drawn (inf, nan)\n" % NAME


def test_values_read_as_written():
    """Runs of equal fields are read once: fields that share their first 8
    or 15 bytes, or differ only in length, or are longer than 16 bytes, or
    a tab between them, are each still read as float() reads them."""
    fields = [b"0", b"0", b"10", b"1", b"1e+306", b"1e+30", b"1e+30", b"-1.23456789e+30",
              b"-1.23456789e+31", b"-1.23456789e+31", b"1.234567890123456", b"1.234567890123457",
              b"1.2345678901234567", b"1.2345678901234568", b"nan", b"-inf", b"inf", b"5.",
              b".5", b"0.0001", b"\t7"]
    short = [f for f in fields if len(f) <= 16]
    rng = np.random.default_rng(7)
    lines = [b" ".join(choice[i] for i in rng.integers(0, len(choice), 3000))
             for choice in (short, fields)]
    # A repeated start of two fields apart by a tab is not one field repeated.
    lines.append(b" ".join([b"1\t2"] * 1500))
    result = reading.read_result(b"".join(line + b" \n" for line in lines))
    for row, line in zip(result.rows, lines):
        expected = np.array([float(f) for f in line.split()])
        assert np.array_equal(row.dense(), expected, equal_nan=True)


# --- The plan's decisions, one at a time -------------------------------------


def rows_of(*rows):
    return b"".join(b" ".join(b"%r" % float(v) for v in row) + b" \n" for row in rows)


@pytest.mark.parametrize("rows, span, decades", [
    # Rows whose largest departures are within a hundredth: no lower panel.
    ([[0, 0, 1], [0, 0.02, 1]], 0, None), ([[5, 5, 5], [5, 5, 5]], 0, None),
    # From the decade above the largest to that of the smallest nonzero,
    # or four below |T2 - T1| where that is lower.
    ([[0, 0.001, 0], [0, 0.5, 1]], 0, (-3, 1)), ([[0, 0.001, 0], [0, 0.5, 1]], 1, (-4, 1)),
    ([[0, 0.001, 0], [0, 0.5, 1]], 1e-9, (-13, 1)),
    # No more than ten below the smallest of the rows' largest departures.
    ([[0, 1e-30, 1e-5], [0, 3, 40]], 0, (-15, 2)),
])
def test_lower_scale(rows, span, decades):
    drawn = drawing.rows_drawn(reading.read_result(rows_of(*rows)))
    assert drawing.lower_scale(drawn, span) == decades


def reaching(sections, first):
    """A rod whose step departs by 1 from section `first` on."""
    return rows_of([0] * (sections - 1) + [1e5], [0] * first + [1] * (sections - first - 1) + [1e5])


@pytest.mark.parametrize("sections, first, exact_from, start", [
    (101, 90, None, 90),   # where the values reach the floor
    (101, 95, None, 90),   # but 11 sections at least
    (101, 90, 30, 30),     # or the exact solution, where it reaches further
    (1001, 995, 30, 950),  # but the values take a tenth of the width
    (1001, 995, None, 990),
    (101, 5, None, 0),     # a start that leaves out less than a tenth is none
    (1001, 133, None, 100),  # rounded down to a tick
])
def test_window(sections, first, exact_from, start):
    drawn = drawing.rows_drawn(reading.read_result(reaching(sections, first)))
    assert drawing.window(drawn, sections, 0.01, exact_from or sections) == start


@pytest.mark.parametrize("answers", ["20 0 100", "1000 100 0", "1000 -7.25 3", "3 20 80"])
@pytest.mark.parametrize("floor", [1e-300, 1e-12, 0.01, 1.0, 1e9])
def test_where_the_exact_solution_reaches_a_floor(run, answers, floor):
    """The first section at which the exact solution of the last step is
    the floor or more away from T1, as the solution at every section has it."""
    result = reading.read_result(run(answers))
    u = exact.solution(np.arange(result.sections), result.sections, [10], result.t1, result.t2)[0]
    first = np.append(np.flatnonzero(np.abs(u - result.t1) >= floor), result.sections)[0]
    assert drawing.exact_reaches(result, 10, floor) == first


@pytest.mark.parametrize("count, bucket", [(1, 1), (2000, 1), (2001, 3), (3000, 3),
                                           (3001, 4), (40001, 41), (1000000, 1000)])
def test_thinning(count, bucket):
    assert drawing.thinning(count) == bucket


@pytest.mark.parametrize("largest, e10", [(0, 0), (0.01, 0), (0.0099999, -3), (999999.4, 0),
                                          (999999.6, 0), (1e6, 6), (2.73e20, 20), (5e-324, -324)])
def test_power_of_ten_of_the_temperature_axis(largest, e10):
    assert drawing.power_of_ten(largest) == e10


LABELS_OF = {
    # (sections, rows, left out, T1), first section shown, thinning, e10,
    # lower panel, exact solution, exact below before the first shown
    "stable": ((5, 11, 0, 0.0), 0, 1, 0, None, True, True),
    "left out": ((5, 11, 0, 0.0), 0, 1, 0, None, False, True),
    "one section": ((1, 11, 0, 5.0), 0, 1, 0, None, exact.ONE_SECTION, True),
    "zoomed": ((10000, 2, 3, 20.5), 3000, 7, 20, (-2, 21), True, True),
    "zoomed, exact further": ((10000, 2, 3, 20.5), 3000, 7, 20, (-2, 21), True, False),
    "thinned": ((4001, 11, 0, -1e-7), 0, 5, -3, (-12, -2), True, True),
}
LABELS = {
    "stable": ("rodheat: 5 sections, 10 steps", "temperature", "section index", "",
               "step: largest |T - exact|"),
    "left out": ("rodheat: 5 sections, 10 steps", "temperature", "section index", "", "step"),
    "one section": ("rodheat: 1 section, 10 steps", "temperature", "section index", "",
                    "step\n(no exact solution:\none section has\nno rod between\nthe ends)"),
    "zoomed": ("rodheat: 10000 sections, 1 step; unstable: a = 64000 exceeds 0.5;\nsections"
               " 3000 to 9999 shown, the lowest and highest of every 7 drawn; 3 values left"
               " out (inf, nan)", "temperature / 1e20", "section index; before section 3000"
               " every |T - T1| and |exact - T1| is below 0.01",
               "|T - T1|, T1 = 20.5; logarithmic, 0 left out", "step: largest |T - exact|"),
    "zoomed, exact further": (
        "rodheat: 10000 sections, 1 step; unstable: a = 64000 exceeds 0.5;\nsections 3000 to"
        " 9999 shown, the lowest and highest of every 7 drawn; 3 values left out (inf, nan)",
        "temperature / 1e20", "section index; before section 3000 every |T - T1| is below 0.01",
        "|T - T1|, T1 = 20.5; logarithmic, 0 left out", "step: largest |T - exact|"),
    "thinned": ("rodheat: 4001 sections, 10 steps; unstable: a = 10245.1 exceeds 0.5;\nsections"
                " thinned: the lowest and highest of every 5 drawn", "temperature / 1e-3",
                "section index", "|T - T1|, T1 = -1e-7; logarithmic, 0 left out",
                "step: largest |T - exact|"),
}


@pytest.mark.parametrize("case", sorted(LABELS))
def test_labels(case):
    (sections, rows, left_out, t1), *decided = LABELS_OF[case]
    result = types.SimpleNamespace(sections=sections, rows=[None] * rows, left_out=left_out,
                                   t1=t1)
    text = drawing.labels(result, *decided)
    assert (text.title, text.ylabel, text.lower_xlabel, text.lower_ylabel,
            text.key_title) == LABELS[case]


@pytest.mark.parametrize("row", [[0, 0.5, 0, 0, 100], [0, 0, 0, 0.5, 100],
                                 [0, 13, 0, 14, 100], [1, 2, 3, 4, 100], [0, 0, 0, 0, 100]])
def test_largest_error_wherever_the_row_holds_t1(row):
    """The key's largest |T - exact| of a row is that of every section,
    wherever the sections that hold T1 lie."""
    result = reading.read_result(rows_of(*[[0, 0, 0, 0, 100]] * 10, row))
    u = exact_rows(result)[10]
    assert drawing.largest_error(result.rows[10], result, 10, 0) == np.abs(
        np.array(row) - u).max()


# --- Small pure functions ---------------------------------------------------


@pytest.mark.parametrize("value, digits, e10, text", [
    (0, 3, 0, "0"), (1.6, 3, 0, "1.6"), (126000, 3, 0, "126000"), (8e6, 3, 0, "8e6"),
    (2.73e20, 3, 0, "2.73e20"), (0.0001, 6, 0, "0.0001"), (0.00009, 6, 0, "9e-5"),
    (999999.6, 6, 0, "1e6"), (1024051.2, 6, 0, "1.02405e6"), (2.8, 3, 308, "2.8e308"),
    (-1e-7, 6, 0, "-1e-7"), (1, 1, -2, "0.01"), (1, 1, 4, "10000"), (1, 1, 302, "1e302"),
])
def test_styled(value, digits, e10, text):
    assert drawing.styled(value, digits, e10) == text


def test_floor10_at_and_beside_powers_of_ten():
    from fractions import Fraction
    for e in range(-323, 309):
        for value in (float("1e%d" % e), np.nextafter(float("1e%d" % e), 0),
                      np.nextafter(float("1e%d" % e), np.inf)):
            if not math.isfinite(value) or value == 0:
                continue
            found = drawing.floor10(float(value))
            assert Fraction(10) ** found <= Fraction(float(value)) < Fraction(10) ** (found + 1)


# --- Any ends: the zoom, the lower panel and the labels follow T - T1 -----

ANY_ENDS = [
    # (answers, sections shown, decades of the lower panel's floor or None)
    ("2 0 100", (0, 1), None), ("2 20.5 80", (0, 1), None), ("2 -7.25 3", (0, 1), None),
    ("2 100 0", (0, 1), None), ("2 5 5", (0, 1), None),
    ("20 0 100", (0, 19), None), ("20 20.5 80", (0, 19), None),
    ("20 -7.25 3", (0, 19), None), ("20 100 0", (0, 19), None), ("20 5 5", (0, 19), None),
    ("200 0 100", (110, 199), "0.01"), ("200 20.5 80", (100, 199), "0.001"),
    ("200 -7.25 3", (110, 199), "0.001"), ("200 100 0", (110, 199), "0.01"),
    ("200 5 5", (0, 199), None),
    ("100000 0 100", (99880, 99999), "0.01"), ("100000 20.5 80", (99880, 99999), "0.001"),
    ("100000 -7.25 3", (99880, 99999), "0.001"), ("100000 100 0", (99880, 99999), "0.01"),
    ("100000 5 5", (0, 99999), None),
]


@pytest.mark.parametrize("answers, shown, floor", ANY_ENDS)
def test_any_ends(run, answers, shown, floor):
    """Whatever the ends (negative, reversed, equal), both panels show the
    sections where the profile departs from the first end's temperature:
    before them every value departs by less than the lower panel's floor;
    the lower panel draws |T - T1| and says so; the title names the
    sections shown. Equal ends depart nowhere and show the whole rod."""
    data = run(answers)
    fig = figure_of(data)
    upper = fig.axes[0]
    t1 = float(answers.split()[1])
    assert sections_shown(upper) == shown
    first, last = shown
    title = upper.get_title().replace("\n", " ")
    assert ("; sections %d to %d shown" % shown in title) == (first > 0)
    assert len(fig.axes) == (1 if floor is None else 2)
    if floor is None:
        return
    lower = fig.axes[1]
    assert drawing.styled(lower.get_ylim()[0]) == floor
    assert lower.get_yscale() == "log"
    assert lower.get_ylabel() == "|T - T1|, T1 = %s; logarithmic, 0 left out" % answers.split()[1]
    assert lower.get_xlabel().startswith(
        "section index; before section %d every |T - T1|" % first)
    assert lower.get_xlabel().endswith(" is below %s" % floor)
    values = np.array([row.dense() for row in reading.read_result(data).rows])
    assert not (np.abs(values[:, :first] - t1) >= float(floor)).any()
    for step, line in curves(lower, "step").items():
        x = line.get_xdata().astype(int)
        assert np.array_equal(line.get_ydata(), np.abs(values[step, x] - t1))
    reversed_ends = "%s %s %s" % (answers.split()[0], answers.split()[2], answers.split()[1])
    if (reversed_ends, shown, floor) in ANY_ENDS:
        # Reversed ends depart alike: the same sections and key.
        assert key_texts(figure_of(run(reversed_ends))) == key_texts(fig)


# --- The edges and the labels ----------------------------------------------


@pytest.mark.parametrize("answers, ticks", [
    ("20 0 100", ["0", "2", "4", "6", "8", "10", "12", "14", "16", "19"]),
    ("200 0 100", ["110", "120", "130", "140", "150", "160", "170", "180", "190", "199"]),
    ("3 20 80", ["0", "1", "2"]),
    ("1 5 7", ["0"]),
])
def test_edges_whole_markers_and_a_tick_on_the_last_section(run, answers, ticks):
    fig = figure_of(run(answers))
    renderer = fig.canvas.get_renderer()
    for axes in fig.axes:
        assert tick_texts(axes.xaxis) == ticks
        frame = axes.get_window_extent(renderer)
        first, last = sections_shown(axes)
        to_pixels = axes.transData.transform
        left, right = to_pixels((first, 0))[0], to_pixels((last, 0))[0]
        # A marker 3 points across at 100 dots an inch is 4.2 pixels.
        assert left - frame.x0 >= 2.1 and frame.x1 - right >= 2.1


@pytest.mark.parametrize("value", [5e-324, 2.5e-320, 1e-310, 2.2250738585072014e-308, 1e-300,
                                   3e-7, 0.004, 7, 123456, 2.5e6, 1e200, 1.79769e308])
def test_labels_agree_with_ticks_at_every_magnitude(value):
    """The axis label's divisor is the power of ten of the largest value,
    subnormal or not, and the ticks read in its units span the values."""
    fig = figure_of(b"%r 0 %r \n%r %r %r \n" % (value, value / 2, value, value / 4, value / 2))
    upper = fig.axes[0]
    from decimal import Decimal
    e10 = Decimal("%.6g" % value).adjusted()  # as the file writes it
    label = upper.get_ylabel()
    assert label == ("temperature / 1e%d" % e10 if value >= 1e6 or value < 0.01 else
                     "temperature")
    top = max(float(text) for text in tick_texts(upper.yaxis))
    from fractions import Fraction
    unit = Fraction(10) ** e10 if "/" in label else 1
    assert Fraction(value) / 2 <= Fraction(top) * unit <= Fraction(value) * 2


def test_a_tiny_rod_of_the_issue(run):
    fig = figure_of(run("10 1e-310 0"))
    upper = fig.axes[0]
    assert upper.get_ylabel() == "temperature / 1e-310"
    assert tick_texts(upper.yaxis) == ["0", "0.2", "0.4", "0.6", "0.8", "1"]


# --- The animation ----------------------------------------------------------


@pytest.mark.parametrize("answers, panels", [("20 0 100", 1), ("200 0 100", 2)])
def test_animation_frames(run, answers, panels):
    """A frame for every step: its own curve and its exact curve alone, in
    every panel, titled with the step and its largest error, on axes that
    stay as they are."""
    plan = drawing.make_plan(reading.read_result(run(answers)))
    fig, show = drawing.animate(plan)
    assert len(fig.axes) == panels
    limits = [(axes.get_xlim(), axes.get_ylim()) for axes in fig.axes]
    keys = [curve.key for curve in plan.curves]
    for frame in range(11):
        show(frame)
        for axes in fig.axes:
            shown = sorted(line.get_gid() for line in axes.get_lines() if line.get_visible())
            assert shown == ["exact %d" % frame, "step %d" % frame]
        assert fig.axes[0].get_title() == "rodheat: step %d of 10; largest |T - exact| %s" % (
            frame, keys[frame].split(": ")[1])
        assert [(a.get_xlim(), a.get_ylim()) for a in fig.axes] == limits
    assert fig.axes[0].get_legend() is None


def test_animated_gif(tmp_path, run, tool_run, home):
    from PIL import Image
    (tmp_path / "result.txt").write_bytes(run("20 0 100"))
    status, out, err = tool_run(["--animate", "rod.gif"], tmp_path)
    assert (status, out, err) == (0, "%s: wrote rod.gif\n" % NAME, "")
    with Image.open(tmp_path / "rod.gif") as image:
        assert (image.n_frames, image.size) == (11, (1000, 600))
        durations = []
        for frame in range(11):
            image.seek(frame)
            durations.append(image.info["duration"])
    assert durations == [500] * 10 + [1500]
    assert sorted(os.listdir(tmp_path)) == ["result.txt", "rod.gif"]
    # "-" is standard output, as for a picture.
    done = subprocess.run([PLOT, "--animate", "-"], cwd=tmp_path, capture_output=True,
                          env=plain_env(home))
    assert (done.returncode, done.stderr) == (0, b"")
    assert done.stdout == (tmp_path / "rod.gif").read_bytes()
    status, out, err = tool_run(["--animate", "rod.png"], tmp_path)
    assert (status, err) == (2, "%s: --animate draws a GIF, so its name should end in .gif"
                                " (%s)\n" % (NAME, USAGE))


# --- Where the picture goes -------------------------------------------------


def test_standard_output_is_a_stream(tmp_path, run, tool_run, home):
    """"-" and /dev/stdout get the picture as a stream, with no line
    beside it, and no file is made or replaced."""
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    for name in ("-", "/dev/stdout"):
        done = subprocess.run([PLOT, "result.txt", name], cwd=tmp_path, capture_output=True,
                              env=plain_env(home))
        assert (done.returncode, done.stderr) == (0, b"")
        assert done.stdout == picture_of(run("3 20 80"))
    assert sorted(os.listdir(tmp_path)) == ["result.txt"]
    primary, secondary = os.openpty()
    try:
        done = subprocess.run([PLOT, "result.txt", "-"], cwd=tmp_path, stdout=secondary,
                              stderr=subprocess.PIPE)
    finally:
        os.close(primary)
        os.close(secondary)
    assert (done.returncode, done.stderr) == (
        1, b"%s: will not write a picture to a terminal\n" % NAME.encode())
    done = subprocess.run(["sh", "-c", '"$0" result.txt - >&-', PLOT], cwd=tmp_path,
                          capture_output=True)
    assert (done.returncode, done.stderr) == (
        1, b"%s: will not write a picture to a closed standard output\n" % NAME.encode())
    assert sorted(os.listdir(tmp_path)) == ["result.txt"]


def test_links_are_written_through_and_kept(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    (tmp_path / "pictures").mkdir()
    (tmp_path / "pictures" / "rod.png").write_bytes(b"old")
    os.symlink("pictures/rod.png", tmp_path / "link.png")
    os.symlink("pictures/new.png", tmp_path / "dangling.png")
    for name, target in (("link.png", "rod.png"), ("dangling.png", "new.png")):
        status, out, err = tool_run(["result.txt", name], tmp_path)
        assert (status, out, err) == (0, "%s: wrote %s\n" % (NAME, name), "")
        assert os.readlink(tmp_path / name) == "pictures/" + target
        assert (tmp_path / "pictures" / target).read_bytes()[:4] == b"\x89PNG"
    assert sorted(os.listdir(tmp_path / "pictures")) == ["new.png", "rod.png"]


@pytest.mark.parametrize("command, shown", [
    ('"$0" run1 run1', "run1"), ('"$0" run1 link.png', "link.png"),
    ('"$0" run1 hard.png', "hard.png"), ('"$0" run1 - >> run1', None),
    ('"$0" --animate - run1 >> run1', None), ('"$0" --exact-table run1 >> run1', None),
])
def test_never_writes_over_what_it_reads(tmp_path, run, home, command, shown):
    """The output is never the file read, by its name, a link to it or as
    standard output, and nothing is written: as cp says, in one line."""
    data = run("3 20 80")
    (tmp_path / "run1").write_bytes(data)
    os.symlink("run1", tmp_path / "link.png")
    os.link(tmp_path / "run1", tmp_path / "hard.png")
    done = subprocess.run(["sh", "-c", command, PLOT], cwd=tmp_path, capture_output=True,
                          env=plain_env(home))
    assert (done.returncode, done.stdout.decode(), done.stderr.decode()) == (
        1, "", "%s: run1 and %s are the same file\n" % (NAME, shown or "standard output"))
    assert (tmp_path / "run1").read_bytes() == data
    assert sorted(os.listdir(tmp_path)) == ["hard.png", "link.png", "run1"]


def test_a_picture_replaced_keeps_its_mode_and_links(tmp_path, run, tool_run):
    """Replaced, a picture keeps its mode; one with other links is written
    in place, so that every link has the new picture."""
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    for name, mode in (("private.png", 0o600), ("shared.png", 0o640), ("solo.png", 0o604)):
        (tmp_path / name).write_bytes(b"old")
        os.chmod(tmp_path / name, mode)
    os.link(tmp_path / "shared.png", tmp_path / "other.png")
    inode = os.stat(tmp_path / "shared.png").st_ino
    for name, mode in (("private.png", 0o600), ("shared.png", 0o640), ("solo.png", 0o604)):
        status, out, err = tool_run(["result.txt", name], tmp_path)
        assert (status, out, err) == (0, "%s: wrote %s\n" % (NAME, name), "")
        assert stat.S_IMODE(os.stat(tmp_path / name).st_mode) == mode
        assert (tmp_path / name).read_bytes() == picture_of(run("3 20 80"))
    assert os.stat(tmp_path / "shared.png").st_ino == inode
    assert (tmp_path / "other.png").read_bytes() == picture_of(run("3 20 80"))
    assert sorted(os.listdir(tmp_path)) == ["other.png", "private.png", "result.txt",
                                            "shared.png", "solo.png"]


def test_a_drawing_that_fails_leaves_no_temporary_file(tmp_path):
    """Whatever the error, the temporary file goes and the picture stays."""
    (tmp_path / "rod.png").write_bytes(b"old")

    def broken(stream):
        stream.write(b"half a picture")
        raise ValueError("a fault in the drawing")

    with pytest.raises(ValueError):
        command.write_output(broken, str(tmp_path / "rod.png"))
    assert os.listdir(tmp_path) == ["rod.png"]
    assert (tmp_path / "rod.png").read_bytes() == b"old"


def test_devices_fifos_and_folders_are_never_replaced(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("3 20 80"))
    os.mkfifo(tmp_path / "fifo")
    os.symlink("fifo", tmp_path / "fifo.png")
    for name, what in (("fifo", "a FIFO"), ("fifo.png", "a FIFO"), ("/dev/null", "a device"),
                       (".", None)):
        status, out, err = tool_run(["result.txt", name], tmp_path)
        assert (status, out) == (1, "")
        assert err == "%s: cannot write %s: %s\n" % (
            NAME, name, "it is %s, not a file" % what if what else "Is a directory")
        assert stat.S_ISFIFO(os.lstat(tmp_path / "fifo").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["fifo", "fifo.png", "result.txt"]


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
def test_a_signal_while_drawing_cleans_up(tmp_path, run, home, number):
    """Stopped while the picture is being written, the tool removes its
    temporary file, keeps the old picture and exits with 128 + the signal."""
    (tmp_path / "result.txt").write_bytes(run("100000 0 100"))
    (tmp_path / "rod.png").write_bytes(b"old")
    child = subprocess.Popen([PLOT, "result.txt", "rod.png"], cwd=tmp_path,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=plain_env(home))
    deadline = time.monotonic() + 60
    while not any(name.startswith(".rod.png.") for name in os.listdir(tmp_path)):
        assert child.poll() is None and time.monotonic() < deadline
        time.sleep(0.005)
    child.send_signal(number)
    out, err = child.communicate(timeout=60)
    assert (child.returncode, out, err) == (128 + number, b"", b"")
    assert sorted(os.listdir(tmp_path)) == ["result.txt", "rod.png"]
    assert (tmp_path / "rod.png").read_bytes() == b"old"


def test_signals_ignored_at_the_start_stay_ignored(tmp_path, run, home):
    """Under nohup, a SIGHUP while drawing changes nothing."""
    (tmp_path / "result.txt").write_bytes(run("100000 0 100"))
    child = subprocess.Popen([PLOT, "result.txt", "rod.png"], cwd=tmp_path,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=plain_env(home),
                             preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    deadline = time.monotonic() + 60
    while not any(name.startswith(".rod.png.") for name in os.listdir(tmp_path)):
        assert child.poll() is None and time.monotonic() < deadline
        time.sleep(0.005)
    child.send_signal(signal.SIGHUP)
    out, err = child.communicate(timeout=60)
    assert (child.returncode, out, err) == (0, b"%s: wrote rod.png\n" % NAME.encode(), b"")
    assert (tmp_path / "rod.png").read_bytes()[:4] == b"\x89PNG"


@pytest.mark.parametrize("arguments", [["--exact-table"], ["result.txt", "-"],
                                       ["result.txt", "rod.png"]])
def test_a_pipe_closed_ends_it_quietly(tmp_path, run, home, arguments):
    """Standard output a pipe that nobody reads: SIGPIPE ends the tool with
    141 and no message, as it ends other tools, once a picture is whole."""
    (tmp_path / "result.txt").write_bytes(run("20 0 100"))
    reader, writer = os.pipe()
    os.close(reader)
    try:
        done = subprocess.run([PLOT] + arguments, cwd=tmp_path, stdout=writer,
                              stderr=subprocess.PIPE,
                              env=plain_env(home))
    finally:
        os.close(writer)
    assert (done.returncode, done.stderr) == (-signal.SIGPIPE, b"")
    assert sorted(os.listdir(tmp_path)) == ["result.txt"] + ["rod.png"] * ("rod.png" in arguments)


# --- Standard output that cannot be written ---------------------------------


@pytest.mark.parametrize("arguments, closed, written", [
    (["--exact-table"], False, None), (["--exact-table"], True, None),
    (["--help"], False, None), (["--version"], False, None), (["--help"], True, None),
    (["result.txt", "rod.png"], False, "rod.png"), (["result.txt", "rod.png"], True, "rod.png"),
])
def test_standard_output_failures_say_one_line(tmp_path, run, home, arguments, closed, written):
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    redirect = ">&-" if closed else ">/dev/full"
    done = subprocess.run(["sh", "-c", '"$0" "$@" %s' % redirect, PLOT] + arguments,
                          cwd=tmp_path, capture_output=True,
                          env=plain_env(home))
    reason = "Bad file descriptor" if closed else "No space left on device"
    assert (done.returncode, done.stderr.decode()) == (
        1, "%s: cannot write standard output: %s\n" % (NAME, reason))
    if written:
        assert (tmp_path / written).read_bytes()[:4] == b"\x89PNG"


# --- What the environment cannot change -------------------------------------


def test_backend_and_configuration_folder_from_the_environment(tmp_path, run, tool_run):
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    (tmp_path / "file").write_text("")
    for env in ({"MPLBACKEND": "nonsense"}, {"MPLBACKEND": "Qt4Agg"},
                {"MPLCONFIGDIR": str(tmp_path / "file" / "config")},
                {"HOME": str(tmp_path / "file")}):
        status, out, err = tool_run(["result.txt", "other.png"], tmp_path, env=env)
        assert (status, out, err) == (0, "%s: wrote other.png\n" % NAME, ""), env
        assert (tmp_path / "other.png").read_bytes() == picture_of(run("5 0 100"))


def test_console_output_told_kindly(tmp_path, tool_run):
    done = subprocess.run([PROGRAM], input=b"5 0 100\n", cwd=tmp_path, capture_output=True)
    (tmp_path / "console.txt").write_bytes(done.stdout)
    status, out, err = tool_run(["console.txt", "x.png"], tmp_path)
    assert (status, out) == (1, "")
    assert err == ("%s: console.txt is not a rodheat result file: it looks like rodheat's"
                   " console output; the rows alone are in result.txt, in the folder rodheat"
                   " ran in\n" % NAME)


def test_missing_libraries_name_the_interpreter(tmp_path, run):
    """Without site-packages numpy is missing: the message names the
    Python that runs the tool and how to install it there."""
    with open(PLOT) as launcher:
        python = launcher.readline()[2:].strip()
    (tmp_path / "result.txt").write_bytes(run("5 0 100"))
    done = subprocess.run([python, "-S", PLOT], cwd=tmp_path, capture_output=True)
    assert (done.returncode, done.stdout) == (1, b"")
    assert done.stderr.decode() == (
        "%s: numpy is not installed for %s (%s -m pip install numpy; Debian: apt-get install"
        " python3-numpy)\n" % (NAME, python, python))


# --- The table's numbers -----------------------------------------------------


def table_as_python_writes_it(data):
    """--exact-table of a file, line by line with "%.17g"."""
    result = reading.read_result(data, keep_lines=True)
    u = exact_rows(result)
    lines = []
    for step, line in enumerate(data.splitlines()):
        for section, field in enumerate(line.split()[:result.sections]):
            value = float(field)
            if math.isfinite(value):
                with np.errstate(over="ignore"):
                    difference = b"%.17g" % (np.float64(value) - u[step, section])
            else:
                difference = b"-"
            lines.append(b"%d %d %s %s %s\n" % (step, section, field, b"%.17g" % u[step, section],
                                                difference))
    return b"".join(lines)


@pytest.mark.parametrize("answers", ["3 0 100", "20 0 100", "20 20.5 80", "21 -7.25 3",
                                     "20 100 0", "20 5 5", "20 1e306 -1e306", "20 1e-310 0"])
@pytest.mark.parametrize("block", [1, 2, 19, 20, 21, 1 << 16])
def test_exact_table_in_blocks_of_any_size(run, answers, block, monkeypatch):
    """Lines are put together a block of sections at a time: a block of one
    section, blocks that end a section before or after the file, and a
    block of sections where every difference is u's own text."""
    monkeypatch.setattr(exact, "BLOCK", block)
    data = run(answers)
    assert table_of(data) == table_as_python_writes_it(data)


@pytest.mark.parametrize("data", [
    # The value 0 in the middle: no difference has a text of its own.
    b"0 0 100 \n0 0 100 \n",
    # Values left out, beyond the doubles' difference, fields of any length.
    b"0 0 100 \n0 nan 100 \n0 -inf 100 \n",
    b"-1e308 0 1.7976931348623157e308 \n-1e308 1.7976931348623157e308 1.7976931348623157e308 \n",
    b"0\t0.000000000000000000000000000001  100 \n0 12345678901234567890123456789 100 \n"])
@pytest.mark.parametrize("block", [1, 2, 3, 1 << 16])
def test_exact_table_of_odd_files(data, block, monkeypatch):
    monkeypatch.setattr(exact, "BLOCK", block)
    assert table_of(data) == table_as_python_writes_it(data)
