"""The command line of rodheat-plot: the file read, the picture, animation
or table written, and every failure in one line."""
import argparse
import importlib.util
from contextlib import suppress
import logging
import os
import shutil
import signal
import stat
import sys
import warnings

FORMATS = {"png": "png", "svg": "svg", "pdf": "pdf", "jpg": "jpeg", "jpeg": "jpeg", "gif": "gif"}
STANDARD_OUTPUT = ("-", "/dev/stdout")
STOPPING = [getattr(signal, s) for s in ("SIGINT", "SIGTERM", "SIGHUP") if hasattr(signal, s)]
USAGE = "%(prog)s [--no-exact] [RESULT_FILE [OUTPUT]]"
OPTIONS = [("--no-exact", None, "leave the exact solution out"),
           ("--animate", "GIF", "draw the steps one after another into an animated GIF"),
           ("--exact-table", None, "print, instead of drawing, one line for each value: step,"
            " section, the value, the exact solution, their difference"),
           ("--version", None, "print the version"), ("-h --help", None, "print this text")]


class Failure(Exception):
    """A failure in one line, and its status: 2 for a wrong command line."""

    def __init__(self, text, status=1):
        super().__init__(text)
        self.status = status


class Parser(argparse.ArgumentParser):
    """The options and the help text; a wrong command line is a Failure."""

    def __init__(self, name):
        super().__init__(
            prog=name, add_help=False, allow_abbrev=False,
            formatter_class=argparse.RawDescriptionHelpFormatter, usage="\n       ".join(
                [USAGE] + ["%(prog)s " + u for u in ("[--no-exact] --animate GIF [RESULT_FILE]",
                                                     "--exact-table [RESULT_FILE]", "--version")]),
            description="Draw a rodheat result file (default result.txt) as a picture\n(default"
                        " result.png; - for standard output), in the format its name\nends in:"
                        " .png, .svg, .pdf, .jpg, .jpeg or .gif.", epilog="Needs Python 3"
                        " with numpy, scipy and matplotlib. See rodheat-plot(1) (in the Windows\nzip,"
                        " rodheat-plot.html).")
        self.add_argument("files", nargs="*", help=argparse.SUPPRESS)
        for names, value, text in OPTIONS:
            self.add_argument(*names.split(), help=text, **(
                {"metavar": value} if value else {"action": "store_true"}))

    def error(self, message):
        raise Failure(message, 2)


# The temporary file of the picture being written, for the signal handler.
partial = None


def clean_up(number=None, _=None):
    """Removes the temporary file, if any; on a signal, exits 128 + its number."""
    global partial
    with suppress(OSError):
        os.remove(partial or "")
    partial = None
    if number:
        os._exit(128 + number)


def shown(name):
    """A file name with control characters and undecodable bytes as \\xHH."""
    return "".join(c if c.isprintable() and not 0xDC80 <= ord(c) <= 0xDCFF
                   else "".join("\\x%02X" % b for b in os.fsencode(c)) for c in name)


def parse_command_line(arguments, name="rodheat-plot"):
    """What the arguments ask for: the action ("draw", "animate", "table",
    "help" or "version"), whether to draw the exact solution, the result
    file, the output and its format."""
    found = Parser(name)
    options, unknown = found.parse_known_intermixed_args(arguments)
    if options.help or options.version:
        return {"action": "help" if options.help else "version", "help": found.format_help()}
    table, exact, animation, files = (options.exact_table, not options.no_exact,
                                      options.animate, options.files)
    gif = animation in (None,) + STANDARD_OUTPUT or animation.lower().endswith(".gif")
    for wrong, text in (
            (unknown, "unknown option %s" % shown((unknown or [""])[0])),
            (not gif, "--animate draws a GIF, so its name should end in .gif"),
            (files[2:], "too many arguments"),
            (table and not exact, "--exact-table and --no-exact exclude each other"),
            (table and animation, "--exact-table and --animate exclude each other"),
            (table and files[1:], "--exact-table writes no picture, so it takes no OUTPUT"),
            (animation and files[1:], "--animate writes its GIF alone, so it takes no OUTPUT")):
        if wrong:
            raise Failure(text, 2)
    output = "-" if table else animation or (files[1] if files[1:] else "result.png")
    # The format by the extension, in either case; PNG without one.
    extension = os.path.splitext(output)[1]
    picture = "gif" if animation else FORMATS.get(extension[1:].lower() if extension else "png")
    if not (table or picture):
        raise Failure("cannot tell a picture format from the name of %s: it should end in"
                      " .png, .svg, .pdf, .jpg, .jpeg or .gif" % shown(output), 2)
    return {"action": "table" if table else "animate" if animation else "draw", "exact": exact,
            "result": files[0] if files else "result.txt", "output": output, "format": picture}


def say(what):
    """Writes text, bytes or, with what(stream), a picture to standard
    output; a failure is one line, and what stays in the buffer is dropped,
    so that the exit says no more."""
    try:
        if sys.stdout is None:
            raise OSError(9, os.strerror(9))
        if callable(what):
            what(sys.stdout.buffer)
        else:
            sys.stdout.buffer.write(what.encode() if isinstance(what, str) else what)
        sys.stdout.buffer.flush()
    except OSError as error:
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        raise Failure("cannot write standard output: %s" % (error.strerror or error))


def tell(text):
    """Writes a line to standard error, if it can be written (if not, what
    is left in the buffer is dropped, so that the exit keeps its status)."""
    try:
        sys.stderr.write(text)
        sys.stderr.flush()
    except (AttributeError, OSError):
        os.dup2(os.open(os.devnull, os.O_WRONLY), 2)


def read_result(name, keep_lines, output):
    """The result in the file NAME, whatever it is (a pipe, /dev/stdin, a
    file named "-"), read a line at a time; never the file OUTPUT is."""
    from .reading import NotResult, read_result as read
    try:
        with open(name, "rb") as stream:
            read_from, to_stdout, same = os.fstat(stream.fileno()), output in STANDARD_OUTPUT, False
            with suppress(AttributeError, OSError):  # a new file, or standard output closed
                same = os.path.samestat(read_from, os.fstat(sys.stdout.fileno()) if to_stdout
                                        else os.stat(output))
            if same and stat.S_ISREG(read_from.st_mode):
                raise Failure("%s and %s are the same file" % (
                    shown(name), "standard output" if to_stdout else shown(output)))
            if not stream.peek(1):
                raise Failure("%s is empty, not a rodheat result file" % shown(name))
            return read(stream, keep_lines)
    except NotResult as error:
        raise Failure("%s is not a rodheat result file: %s" % (shown(name), error))
    except OSError as error:
        raise Failure("cannot read %s: %s" % (shown(name), error.strerror or error))


def matplotlib_for_drawing():
    """matplotlib off screen and as it comes, whatever MPLBACKEND names,
    reading no matplotlibrc (text.usetex would run a command): not the
    user's nor $MATPLOTLIBRC, nor one in the current folder, which it reads
    first, and so it is imported in this package's folder."""
    os.environ.pop("MPLBACKEND", None)
    os.environ["MATPLOTLIBRC"] = os.devnull
    here = None
    with suppress(OSError):  # a folder removed holds no matplotlibrc
        here = os.getcwd()
    os.chdir(os.path.dirname(os.path.abspath(__file__)) if here else ".")
    try:
        import matplotlib
    finally:
        os.chdir(here or ".")
    matplotlib.use("agg")
    matplotlib.rcParams.update({"svg.hashsalt": "rodheat-plot", "text.parse_math": False,
                                "axes.formatter.useoffset": False})


def save(fig, stream, picture_format, frames=0, show=None):
    """Writes the figure, or its animation (frames drawn by show(k)) as a
    GIF of two frames a second with the last held for 1.5 s, to a binary
    stream, with nothing of the time or the machine in it."""
    from matplotlib.animation import PillowWriter
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.image import imsave

    class Writer(PillowWriter):
        def finish(self):
            self._frames[0].save(self.outfile, "GIF", save_all=True, loop=0,
                                 append_images=self._frames[1:],
                                 duration=[500] * (len(self._frames) - 1) + [1500])

    canvas = FigureCanvasAgg(fig)
    if show:
        writer = Writer(fps=2)
        with writer.saving(fig, stream, fig.dpi):
            for frame in range(frames):
                show(frame)
                writer.grab_frame()
                # The axes stay where the first frame's layout put them.
                fig.set_layout_engine(None)
    elif picture_format == "gif":
        canvas.draw()
        imsave(stream, canvas.buffer_rgba(), format="gif")
    else:
        canvas.print_figure(stream, format=picture_format, **{
            "png": {"metadata": {"Software": None}}, "svg": {"metadata": {"Date": None}},
            "pdf": {"metadata": {"CreationDate": None}},
            "jpeg": {"pil_kwargs": {"quality": 90}}}[picture_format])


def write_output(write, output):
    """Writes a picture with write(stream) to OUTPUT: to standard output as
    a stream; else, under a temporary name beside the file (or a link's
    target), then renamed over it with its mode, or copied into it where it
    has other links. A device, a FIFO or a folder is never replaced."""
    global partial
    name = shown(output)
    if output in STANDARD_OUTPUT:
        if sys.stdout is None or os.isatty(1):
            raise Failure("will not write a picture to %s" % (
                "a terminal" if sys.stdout else "a closed standard output"))
        return say(write)
    try:  # a relative name needs the current folder, which may be gone
        target = os.path.realpath(output)
    except OSError as error:
        raise Failure("cannot write %s: %s" % (name, error.strerror or error))
    old = None
    with suppress(OSError):  # a new file, or one that the temporary file's error names
        old = os.stat(target)
    mode = old.st_mode if old else stat.S_IFREG
    kind = "FIFO" if stat.S_ISFIFO(mode) else "socket" if stat.S_ISSOCK(mode) else "device"
    if not stat.S_ISREG(mode):
        raise Failure("cannot write %s: %s" % (name, "Is a directory" if stat.S_ISDIR(mode)
                                               else "it is a %s, not a file" % kind))
    # The name is known before the file is made, so that a signal removes it.
    partial = os.path.join(os.path.dirname(target), ".%s.%s" % (
        os.path.basename(target), os.urandom(6).hex()))
    try:
        with open(partial, "xb") as stream:
            write(stream)
        if old and old.st_nlink > 1:
            with open(partial, "rb") as whole, open(target, "wb") as kept:
                shutil.copyfileobj(whole, kept)
        else:
            if old:
                os.chmod(partial, stat.S_IMODE(mode))
            os.replace(partial, target)
    except OSError as error:
        raise Failure("cannot write %s: %s" % (name, error.strerror or error))
    finally:
        clean_up()


def run(command, name):
    """Does what the command asks, or raises Failure."""
    from .reading import plural
    result = read_result(command["result"], command["action"] == "table", command["output"])
    if command["action"] == "table":
        from .exact import exact_table, no_exact_reason
        if no_exact_reason(result):
            raise Failure("%s: %s" % (shown(command["result"]), no_exact_reason(result)))
        return exact_table(result, say)
    matplotlib_for_drawing()
    from .figure import animate, figure, make_plan
    plan = make_plan(result, command["exact"])
    if plan is None:
        raise Failure("%s has no value that can be drawn, only inf and nan"
                      % shown(command["result"]))
    left_out = result.left_out
    del result

    def draw(stream):
        """The figure drawn once the output is known to take it."""
        fig, show = animate(plan) if command["action"] == "animate" else (figure(plan), None)
        save(fig, stream, command["format"], len(plan.curves), show)

    write_output(draw, command["output"])
    if left_out:
        tell("%s: left out %s that cannot be drawn (inf, nan)\n"
             % (name, plural(left_out, "value")))
    if command["output"] not in STANDARD_OUTPUT:
        say("%s: wrote %s\n" % (name, shown(command["output"])))


def main(argv, version):
    name = shown(os.path.basename(argv[0])) if argv else "rodheat-plot"
    if hasattr(signal, "SIGPIPE"):
        # A table piped into head ends quietly, as other tools do.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    for number in STOPPING:
        # Those ignored when it started (as under nohup) stay ignored.
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, clean_up)
    # matplotlib's warning of a cache folder that cannot be written is not
    # the tool's, nor are those of overflow to inf and nan, which is drawn
    # as the manual says.
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    warnings.simplefilter("ignore")
    try:
        command = parse_command_line(argv[1:], name)
        if command["action"] == "help":
            say(command["help"])
        elif command["action"] == "version":
            say("rodheat-plot %s\n" % version)
        else:
            needed = [("numpy",) * 3, ("scipy",) * 3, ("matplotlib",) * 3, ("PIL", "pillow", "pil")]
            for library, package, debian in needed[: 2 if command["action"] == "table" else 4]:
                if importlib.util.find_spec(library) is None:
                    raise Failure("%s is not installed for %s (%s -m pip install %s; Debian:"
                                  " apt-get install python3-%s)" % (
                                      package, sys.executable, sys.executable, package, debian))
            run(command, name)
    except Failure as error:
        usage = " (usage: %s)" % (USAGE % {"prog": name}) if error.status == 2 else ""
        tell("%s: %s%s\n" % (name, error, usage))
        return error.status
    except MemoryError:
        tell("%s: not enough memory to draw %s\n" % (name, shown(command["result"])))
        return 1
    return 0
