"""The command line of rodheat-plot: what it asks for, reading the file,
writing the picture, the animation or the table, and every failure as one
line on standard error."""
import importlib.util
import itertools
import logging
import os
import signal
import stat
import sys
import warnings

FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf", ".jpg": "jpeg", ".jpeg": "jpeg",
           ".gif": "gif"}
# Output names that mean standard output, written as a stream.
STANDARD_OUTPUT = ("-", "/dev/stdout")


class Failure(Exception):
    """A failure: its text is the one line said, and the status is 1."""


class UsageError(Exception):
    """A wrong command line: one line with the usage, status 2."""


class Stopped(BaseException):
    """A signal that ends the tool, after it has cleaned up."""


def shown(name):
    """A file name as a message shows it: control characters and
    undecodable bytes as \\xHH of their UTF-8 bytes."""
    return "".join(c if c.isprintable() and not 0xDC80 <= ord(c) <= 0xDCFF
                   else "".join("\\x%02X" % b for b in os.fsencode(c)) for c in name)


def picture_format(output):
    """The format OUTPUT's name asks for, by its extension in either case;
    a name without one gets a PNG, one with another is a usage error."""
    base = os.path.basename(output)
    dot = base.rfind(".")
    if dot >= 0 and base[dot:].lower() in FORMATS:
        return FORMATS[base[dot:].lower()]
    if dot >= 1:
        raise UsageError("cannot tell a picture format from the name of %s: it should end"
                         " in .png, .svg, .pdf, .jpg, .jpeg or .gif" % shown(output))
    return "png"


def parse_command_line(arguments):
    """A dict of what the arguments after the program's name ask for:
    action "draw", "animate", "table", "help" or "version". Every argument
    that is not an option is a file name, whatever it holds; "--" ends the
    options."""
    exact, table, animation, files = True, False, None, []
    place = 0
    while place < len(arguments):
        argument = arguments[place]
        place += 1
        if argument in ("-h", "--help", "--version"):
            return {"action": "version" if argument == "--version" else "help"}
        if argument == "--no-exact":
            exact = False
        elif argument == "--exact-table":
            table = True
        elif argument == "--animate":
            if place == len(arguments):
                raise UsageError("--animate needs the name of a GIF")
            animation = arguments[place]
            place += 1
            if not animation.lower().endswith(".gif"):
                raise UsageError("--animate draws a GIF, so its name should end in .gif")
        elif argument == "--":
            files.extend(arguments[place:])
            break
        elif argument.startswith("-") and argument != "-":
            raise UsageError("unknown option " + shown(argument))
        else:
            files.append(argument)
    if len(files) > 2:
        raise UsageError("too many arguments")
    if table and not exact:
        raise UsageError("--exact-table and --no-exact exclude each other")
    if table and animation:
        raise UsageError("--exact-table and --animate exclude each other")
    if (table or animation) and len(files) > 1:
        raise UsageError("--exact-table writes no picture, so it takes no OUTPUT" if table
                         else "--animate writes its GIF alone, so it takes no OUTPUT")
    command = {"action": "table" if table else "animate" if animation else "draw",
               "exact": exact, "result": files[0] if files else "result.txt"}
    if animation:
        command.update(output=animation, format="gif")
    elif not table:
        output = files[1] if len(files) > 1 else "result.png"
        command.update(output=output, format=picture_format(output))
    return command


def usage(name):
    return "usage: %s [--no-exact] [RESULT_FILE [OUTPUT]]" % name


def help_text(name):
    return """{usage}
       {name} [--no-exact] --animate GIF [RESULT_FILE]
       {name} --exact-table [RESULT_FILE]
       {name} --version
Draw a rodheat result file (default result.txt) as one curve of temperature
against section index for each row, labelled by step, with the exact
solution of the heat equation at the time of each step dashed beside it and
the largest difference from it in the key. The picture goes to OUTPUT
(default result.png; - for standard output), in the format its name ends
in: .png, .svg, .pdf, .jpg, .jpeg or .gif.

  --no-exact      leave the exact solution out
  --animate GIF   draw the steps one after another into an animated GIF
  --exact-table   print, instead of drawing, one line for each value:
                  step, section, the value, the exact solution, their
                  difference
  --version       print the version
  -h, --help      print this text

Needs Python 3 with numpy and matplotlib. See rodheat-plot(1) (in the Windows
zip, rodheat-plot.html).
""".format(usage=usage(name), name=name)


def say(text):
    """Writes text (or bytes) to standard output; a failure is one line,
    status 1, and what stays in the buffer is dropped, so that the exit
    says nothing more."""
    try:
        if sys.stdout is None:
            raise OSError(9, os.strerror(9))
        sys.stdout.buffer.write(text.encode() if isinstance(text, str) else text)
        if isinstance(text, str):
            sys.stdout.buffer.flush()
    except OSError as error:
        drop_standard_output()
        raise Failure("cannot write standard output: %s" % (error.strerror or error))


def drop_standard_output():
    try:
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    except OSError:
        pass


def read_result(name, keep_lines):
    """The Result of the file NAME, whatever it is (a pipe, /dev/stdin, a
    file named "-" or "S=20.txt"), read a line at a time."""
    from .reading import NotResult, read_result as read
    try:
        with open(name, "rb") as stream:
            first = stream.readline()
            if not first:
                raise Failure("%s is empty, not a rodheat result file" % shown(name))
            return read(itertools.chain([first], stream), keep_lines)
    except NotResult as error:
        raise Failure("%s is not a rodheat result file: %s" % (shown(name), error))
    except OSError as error:
        raise Failure("cannot read %s: %s" % (shown(name), error.strerror or error))


def matplotlib_for_drawing():
    """matplotlib as it comes, off screen, whatever MPLBACKEND or a
    matplotlibrc says (no setting such as text.usetex makes it run a
    command), and without its warning when it finds no writable folder for
    its cache: the picture is always the same, and standard error holds
    the tool's own lines."""
    import matplotlib
    matplotlib.rcdefaults()
    matplotlib.use("agg")
    matplotlib.rcParams.update({"svg.hashsalt": "rodheat-plot", "text.parse_math": False,
                                "axes.formatter.useoffset": False})


def save(fig, stream, picture_format):
    """Writes the figure to an open binary stream, with nothing of the time
    or the machine in it, so that the same file gives the same bytes."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    canvas = FigureCanvasAgg(fig)
    if picture_format == "gif":
        from PIL import Image
        canvas.draw()
        image = Image.frombuffer("RGBA", canvas.get_width_height(), canvas.buffer_rgba(),
                                 "raw", "RGBA", 0, 1)
        image.convert("RGB").convert("P", palette=Image.ADAPTIVE).save(stream, "GIF")
        return
    extra = {"png": {"metadata": {"Software": None}}, "svg": {"metadata": {"Date": None}},
             "pdf": {"metadata": {"CreationDate": None}},
             "jpeg": {"pil_kwargs": {"quality": 90}}}[picture_format]
    canvas.print_figure(stream, format=picture_format, **extra)


def save_animation(fig_and_animation, stream, _):
    """Writes the animation as a GIF, two frames a second, the last held
    for a second and a half."""
    from matplotlib.animation import PillowWriter
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    class Writer(PillowWriter):
        def finish(self):
            times = [500] * (len(self._frames) - 1) + [1500]
            self._frames[0].save(self.outfile, "GIF", save_all=True, loop=0,
                                 append_images=self._frames[1:], duration=times)

    fig, _, animation = fig_and_animation
    FigureCanvasAgg(fig)
    animation.save(stream, writer=Writer(fps=2))


def write_output(what, output, picture_format, writer):
    """Writes a picture to OUTPUT: to standard output as a stream; else
    under a temporary name beside the file (through a symbolic link, beside
    its target) and renamed over it when whole, so that a failure leaves no
    partial file and an existing picture as it was. A device, a FIFO or a
    folder is never replaced."""
    import tempfile
    name = shown(output)
    if output in STANDARD_OUTPUT:
        if sys.stdout is None or os.isatty(1):
            raise Failure("will not write a picture to %s" % (
                "a terminal" if sys.stdout else "a closed standard output"))
        try:
            writer(what, sys.stdout.buffer, picture_format)
            sys.stdout.buffer.flush()
        except OSError as error:
            drop_standard_output()
            raise Failure("cannot write standard output: %s" % (error.strerror or error))
        return False
    target = os.path.realpath(output)
    try:
        mode = os.stat(target).st_mode
        if stat.S_ISDIR(mode):
            raise Failure("cannot write %s: Is a directory" % name)
        if not stat.S_ISREG(mode):
            raise Failure("cannot write %s: it is a %s, not a file" % (
                name, "FIFO" if stat.S_ISFIFO(mode) else "socket" if stat.S_ISSOCK(mode)
                else "device"))
    except FileNotFoundError:
        pass
    except OSError as error:
        raise Failure("cannot write %s: %s" % (name, error.strerror))
    directory, base = os.path.split(target)
    partial = None
    try:
        blocked = hasattr(signal, "pthread_sigmask")
        if blocked:
            held = signal.pthread_sigmask(signal.SIG_BLOCK, STOPPING)
        try:
            handle, partial = tempfile.mkstemp(prefix="." + base + ".", dir=directory)
        finally:
            if blocked:
                signal.pthread_sigmask(signal.SIG_SETMASK, held)
        with os.fdopen(handle, "wb") as stream:
            writer(what, stream, picture_format)
        # mkstemp made the file for its owner alone; a picture is for
        # everyone the umask allows.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(partial, 0o666 & ~mask)
        os.replace(partial, target)
        partial = None
    except OSError as error:
        raise Failure("cannot write %s: %s" % (name, error.strerror or error))
    finally:
        if partial:
            os.remove(partial)
    return True


STOPPING = [getattr(signal, s) for s in ("SIGINT", "SIGTERM", "SIGHUP") if hasattr(signal, s)]


def stop(number, _):
    raise Stopped(number)


def run(command, name):
    """Does what the command asks; Failure for what goes wrong."""
    from .reading import plural
    table = command["action"] == "table"
    result = read_result(command["result"], keep_lines=table)
    if table:
        from .exact import exact_table, no_exact_reason
        reason = no_exact_reason(result)
        if reason:
            raise Failure("%s: %s" % (shown(command["result"]), reason))
        exact_table(result, say)
        return
    from .figure import NothingToDraw, animate, figure, make_plan
    try:
        plan = make_plan(result, command["exact"])
    except NothingToDraw:
        raise Failure("%s has no value that can be drawn, only inf and nan"
                      % shown(command["result"]))
    left_out = result.left_out
    del result
    matplotlib_for_drawing()
    if command["action"] == "animate":
        wrote = write_output(animate(plan), command["output"], "gif", save_animation)
    else:
        wrote = write_output(figure(plan), command["output"], command["format"], save)
    if left_out:
        sys.stderr.write("%s: left out %s that cannot be drawn (inf, nan)\n"
                         % (name, plural(left_out, "value")))
    if wrote:
        say("%s: wrote %s\n" % (name, shown(command["output"])))


def main(argv, version):
    name = shown(os.path.basename(argv[0])) if argv else "rodheat-plot"
    if hasattr(signal, "SIGPIPE"):
        # A table piped into head ends quietly, as other tools do.
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    for number in STOPPING:
        signal.signal(number, stop)
    # Drawing is off screen, whatever MPLBACKEND names; matplotlib's
    # warning of a cache folder that cannot be written is not the tool's.
    os.environ.pop("MPLBACKEND", None)
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    # Overflow to inf and nan is drawn as the manual says, never warned of.
    warnings.simplefilter("ignore")
    try:
        try:
            command = parse_command_line(argv[1:])
        except UsageError as error:
            sys.stderr.write("%s: %s (%s)\n" % (name, error, usage(name)))
            return 2
        if command["action"] == "help":
            say(help_text(name))
        elif command["action"] == "version":
            say("rodheat-plot %s\n" % version)
        else:
            for library in ["numpy"] + (["matplotlib", "PIL"] if command["action"] != "table"
                                        else []):
                if importlib.util.find_spec(library) is None:
                    package = {"PIL": "pillow"}.get(library, library)
                    raise Failure("%s is not installed for %s (%s -m pip install %s; Debian:"
                                  " apt-get install python3-%s)" % (
                                      package, sys.executable, sys.executable, package,
                                      {"pillow": "pil"}.get(package, package)))
            run(command, name)
            if sys.stdout is not None:
                say("")
    except Failure as error:
        sys.stderr.write("%s: %s\n" % (name, error))
        return 1
    except MemoryError:
        sys.stderr.write("%s: not enough memory to draw %s\n" % (name, shown(command["result"])))
        return 1
    except Stopped as stopped:
        return 128 + stopped.args[0]
    return 0
