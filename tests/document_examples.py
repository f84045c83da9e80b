#!/usr/bin/env python3
"""Runs every example the documents show and compares what it prints.

    document_examples.py posix PROGRAM PLOT_TOOL SOURCE_DIR DOCUMENT...
    (PLOT_TOOL "-" leaves the plot tool's examples out, as the build does
    where document_plot_examples runs them or the tool cannot run)
    document_examples.py windows PROGRAM.EXE SOURCE_DIR DOCUMENT... -- EMULATOR...
    document_examples.py messages PROGRAM MANPAGE

A document is Markdown (.md: its indented code blocks), a manual page
(.1: rendered with mandoc, as a reader sees it) or plain text (.txt).
An example is a block whose first line is a command after a prompt ("$ ",
"C:\\rodheat> ", "PS C:\\rodheat> "); the lines up to the next prompt are
what the command prints, standard output and standard error as a terminal
shows them. After the program's own prompts, a bare run of the program
(no pipe, no "<") reads the line that follows as typed. "..." stands for
one or more lines. The largest number of sections a refusal names depends
on the memory free, so it is compared as M, as the documents write it.

Each block runs in a fresh directory, holding the program where the
document says it is ("./build/rodheat", "rodheat" on PATH, "rodheat.exe"
in the current folder), from a clean environment. A block of commands
without a prompt (Markdown only: build, install and package commands) is
not run here; every such command must match one of NOT_RUN, which says
why, and so must every command that cannot run (PowerShell). A document
with no example at all fails too: its examples were lost.

messages checks the manual's DIAGNOSTICS against the program: each input of
MESSAGE_CASES is run, and every line it writes on standard error must be
one of the messages listed there (a placeholder in italics standing for
any text); every message listed must be written by some case, or be in
NOT_PRODUCED, which says why not. It sets resource limits, which an
emulator does not apply, so it runs natively only.

posix runs the commands with bash; windows writes them to a batch file and
runs it with the emulator's cmd, and checks that every line ends in CR LF
and that no document names what only Linux has (NOT_ON_WINDOWS). The
README of the installed package may not name the source tree
(SOURCE_TREE_ONLY).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_zip_test import LINUX_ONLY  # noqa: E402

# What else a Windows user has not got, beyond what README.txt is checked
# for.
NOT_ON_WINDOWS = LINUX_ONLY + [
    r"/proc\b", r"/dev/", r"\bSIG[A-Z]+", r"\btmpfs\b", r"\bnohup\b",
    r"\btail\b", r"\bsed\b", r"\$\?", r"\brodheat-plot\(1\)", r"\bgnuplot\(1\)",
]

PROGRAM_PROMPTS = ("Hello! Enter the number of sections",
                   "Enter the first and the last temperatures")

PROMPT = re.compile(r"^(\$|C:\\rodheat>|PS C:\\rodheat>) (.*)$")

# Commands no test here runs, and why.
NOT_RUN = [
    (r"^PS C:", "PowerShell: there is none under Wine"),
    (r"^C:\\rodheat> py ", "Python for Windows and matplotlib are not "
     "installed under Wine; the plot tool's own tests run it natively"),
    (r"^tools/install-deps (run|native) && ",
     "the README's two commands, each installing what it needs, then "
     "building: the run-command and native steps of .ci/run run them "
     "exactly as written"),
    (r"^(sudo|tools/install-deps) (?!--)",
     "installs system packages: needs root and the network"),
    (r"^cmake --install ", "installs into the user's home; the install_layout "
     "test installs the same into a temporary prefix"),
    (r"^(cmake|ctest|cpack|cd build-\w+ && cpack|dpkg-buildpackage|"
     r"autopkgtest|bench/run|tools/(cross-check|fuzz|reproducible-deb|check-deb))\b",
     "builds, packages or compares build trees, for minutes to an hour; "
     ".ci/run runs the same steps for every preset, port and package"),
]

# What the README of an installed package (README-installed.md) must not
# name: the source tree and its build, which a package user has not got.
SOURCE_TREE_ONLY = [r"\./build/", r"\bbuild/", r"\bcmake\b", r"\bctest\b",
                    r"\btools/", r"\bdoc/", r"\bdpkg-buildpackage\b"]

# Where no plot tool is given (PLOT_TOOL "-"): what is missing is the tool
# itself, not its libraries; document_plot_examples runs these examples in
# the tree whose tests run the plot tool, where its Python has numpy,
# matplotlib and pytest.
PLOT_NOT_RUN = (r"\brodheat-plot\b",
                "no plot tool given to this test: document_plot_examples (label tools,"
                " which the native tree runs) runs the plot tool's examples where its"
                " Python has numpy, matplotlib and pytest")

# The commands that start the program bare, reading the terminal.
BARE = {"rodheat", "./build/rodheat", "./rodheat", "rodheat.exe", ".\\rodheat.exe"}


# Inputs that make the program write each message of the manual, each a
# shell command run in a fresh directory with standard output thrown away
# (unless the command sends it elsewhere).
MESSAGE_CASES = [
    "echo abc | rodheat",
    "echo --5 | rodheat",
    "rodheat < /dev/null",
    "rodheat < /tmp",
    r"printf '\xff\xfe5\x00' | rodheat",
    "echo 0x10 | rodheat",
    "echo 99999999999 | rodheat",
    "ulimit -v 400000 && echo 100000000 | rodheat",
    "ulimit -d 400000 && echo +100000000 | rodheat",
    "echo 10.5 0 100 | rodheat",
    "echo 5 abc | rodheat",
    "echo 5 1ex | rodheat",
    "echo 5 | rodheat",
    "echo 5 -1e999 | rodheat",
    "echo 5 1 1ex | rodheat",
    "echo 5 1 abc | rodheat",
    "echo 5 1 | rodheat",
    "echo 5 1 1e999 | rodheat",
    "echo 5 1 4,5 | rodheat",
    "echo 5 0 0x10 | rodheat",
    "echo 5 20-5x | rodheat",
    "echo 5 20-5 | rodheat",
    "echo 5 20x | rodheat",
    "echo 5 20,5 | rodheat",
    "echo 30 0 100 | rodheat",
    "echo 3 0 1 | rodheat > result.txt",
    "mkdir result.txt && echo 3 0 1 | rodheat",
    "ulimit -f 1 && echo 200 0 0 | rodheat",
    "ulimit -f 1 && echo 400 0 0 | rodheat",
    "echo 3 0 1 | rodheat > /dev/full",
    "ulimit -f 1 && echo 200 0 0 | rodheat > out.txt",
    "ulimit -f 1 && echo 400 0 0 | rodheat > out.txt",
    "rodheat --help > /dev/full",
    # result.txt held by another run (here flock(1)) until rodheat waits for
    # it, as /proc/locks shows.
    "touch result.txt && exec 9>> result.txt && flock 9 && "
    "{ (exec 9>&-; echo 3 0 1 | rodheat > /dev/null) & } && "
    "inode=$(stat -c %i result.txt) && "
    "until grep -q -- \"-> FLOCK .*:$inode \" /proc/locks; do sleep 0.01; done; "
    "exec 9>&- && wait",
]

# Messages of the manual that no case above writes, and why.
NOT_PRODUCED = [
    (r"could not be allocated", "memory that the check finds free and an "
     "allocation then cannot get: nothing outside the process arranges that"),
    (r"^rodheat: out of memory$", "memory that runs out after the check: "
     "nothing outside the process arranges that"),
    (r"temperature could not be read: standard input cannot be read",
     "an input that fails once the number of sections has been read (an I/O "
     "error of a device): nothing a shell sets up does that; "
     "number_input_test and diagnostics_test hold it"),
]

# The bounds a refusal for lack of memory names in place of "of free
# memory"; each must be named in the manual too.
MEMORY_KINDS = [
    "of free memory", "left under the control group's memory limit",
    "left under the address-space limit", "left under the data-size limit",
    "of address space left to a 32-bit process",
]


def fail(problems, document, text):
    problems.append("%s: %s" % (os.path.basename(document), text))


def strip_overstrike(text):
    return re.sub(r".\x08", "", text)


def rendered_lines(document):
    """The lines of a document as its reader sees them."""
    if document.endswith((".1", ".1.in")):
        env = dict(os.environ, MANWIDTH="200")
        text = subprocess.run(["mandoc", "-T", "ascii", "-O", "width=200", document],
                              check=True, stdout=subprocess.PIPE, env=env).stdout
        return strip_overstrike(text.decode()).split("\n")
    with open(document, "rb") as handle:
        text = handle.read().decode()
    return text.replace("\r\n", "\n").split("\n")


def blocks(document):
    """(indent-stripped lines, is it a session) of each example block."""
    lines = rendered_lines(document)
    found = []
    if document.endswith(".md"):
        # Indented code blocks: four spaces, after a blank line.
        i = 0
        while i < len(lines):
            if lines[i].startswith("    ") and (i == 0 or lines[i - 1].strip() == ""):
                block = []
                while i < len(lines) and (lines[i].startswith("    ") or
                                          (lines[i] == "" and i + 1 < len(lines) and
                                           lines[i + 1].startswith("    "))):
                    block.append(lines[i][4:])
                    i += 1
                found.append((block, bool(PROMPT.match(block[0]))))
            else:
                i += 1
        return found
    # Manual pages and plain text: a prompt line, and the lines after it at
    # its indentation, up to a blank line.
    i = 0
    while i < len(lines):
        indent = len(lines[i]) - len(lines[i].lstrip(" "))
        if PROMPT.match(lines[i].strip()) and lines[i].strip():
            block = []
            while (i < len(lines) and lines[i].strip() and
                   len(lines[i]) - len(lines[i].lstrip(" ")) >= indent):
                block.append(lines[i][indent:])
                i += 1
            found.append((block, True))
        else:
            i += 1
    return found


def styled(line):
    """The characters of a rendered line, each with its style: "b" bold,
    "i" italic, "" plain."""
    out = []
    i = 0
    while i < len(line):
        if i + 2 < len(line) and line[i + 1] == "\x08":
            out.append((line[i + 2], "i" if line[i] == "_" and line[i + 2] != "_" else "b"))
            i += 3
        else:
            out.append((line[i], ""))
            i += 1
    return out


def manual_messages(page):
    """The messages the manual's DIAGNOSTICS lists, as (text, regex)."""
    text = subprocess.run(["mandoc", "-T", "ascii", "-O", "width=400", page],
                          check=True, stdout=subprocess.PIPE).stdout.decode()
    section = False
    found = []
    for raw in text.split("\n"):
        plain = strip_overstrike(raw)
        if plain and not plain[0].isspace():
            section = plain.strip() == "DIAGNOSTICS"
            continue
        chars = [c for c in styled(raw.strip())]
        words = "".join(c for c, _ in chars)
        if not section or not words.startswith("rodheat:"):
            continue
        if any(style == "" and not c.isspace() for c, style in chars):
            continue  # prose, not a message
        pattern, italic = "", False
        for c, style in chars:
            if style == "i" and not italic:
                pattern += "(.+?)"
            elif style != "i":
                pattern += re.escape(c)
            italic = style == "i"
        found.append((words, pattern))
    return found, strip_overstrike(text)


def check_messages(program, page):
    problems = []
    messages, manual = manual_messages(page)
    if not messages:
        problems.append("the manual lists no message")
    variants = []
    for words, pattern in messages:
        forms = [pattern]
        forms += [re.sub(re.escape(re.escape(' (read from "')) + ".*?" +
                         re.escape(re.escape('")')), "", f) for f in forms]
        for kind in MEMORY_KINDS[1:]:
            forms += [f.replace(re.escape("of free memory"), re.escape(kind)) for f in forms
                      if re.escape("of free memory") in f]
        # The part in parentheses at the end is there only when it is true.
        forms += [f[:f.rfind(re.escape(" ("))] for f in forms
                  if f.endswith(re.escape(")")) and re.escape(" (") in f]
        variants.append((words, forms))
    for kind in MEMORY_KINDS:
        if kind not in " ".join(manual.split()):
            problems.append("the manual does not name the bound %r" % kind)
    used = set()
    for case in MESSAGE_CASES:
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "bin"))
            os.symlink(program, os.path.join(work, "bin", "rodheat"))
            env = {"PATH": os.path.join(work, "bin") + ":/usr/bin:/bin", "LC_ALL": "C"}
            result = subprocess.run(["bash", "-c", case], cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, timeout=120)
        lines = result.stderr.decode("utf-8", "replace").splitlines()
        if not lines:
            problems.append("%s: wrote no message" % case)
        for line in lines:
            hits = [words for words, forms in variants
                    if any(re.fullmatch(f, line) for f in forms)]
            if not hits:
                problems.append("%s: wrote a message the manual does not list: %s" %
                                (case, line))
            used.update(hits)
    for words, _ in variants:
        if words in used:
            continue
        reason = next((r for p, r in NOT_PRODUCED if re.search(p, words)), None)
        if reason:
            print("not produced (%s): %s" % (reason, words))
        else:
            problems.append("no case writes this message of the manual: %s" % words)
    print("%d messages of the manual, %d written by the cases" % (len(variants), len(used)))
    return problems


def not_run_reason(line):
    for pattern, reason in NOT_RUN:
        if re.search(pattern, line):
            return reason
    return None


def parse_session(block):
    """The commands, the typed input and the expected output of a block."""
    commands, typed, expected = [], [], []
    interactive = False
    after_prompt = False
    for line in block:
        match = PROMPT.match(line)
        if match:
            commands.append(line)
            interactive = match.group(2).strip() in BARE
            after_prompt = False
            continue
        if interactive and after_prompt:
            typed.append(line)
            after_prompt = False
            continue
        expected.append(line)
        after_prompt = interactive and line in PROGRAM_PROMPTS
    return commands, typed, expected


def matches(expected, actual):
    """Whether the lines match, "..." standing for one or more lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(1, len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def normalise(text):
    return re.sub(r"(a whole number from 1 to |the number of sections must be at most )\d+",
                  r"\1M", text)


def run_posix(commands, typed, program, plot_tool, source, work):
    os.makedirs(os.path.join(work, "build"))
    os.makedirs(os.path.join(work, "bin"))
    os.symlink(program, os.path.join(work, "build", "rodheat"))
    os.symlink(program, os.path.join(work, "bin", "rodheat"))
    os.symlink(plot_tool, os.path.join(work, "bin", "rodheat-plot"))
    os.symlink(plot_tool, os.path.join(work, "build", "rodheat-plot"))
    # The Linux download's README runs them from its folder.
    os.symlink(program, os.path.join(work, "rodheat"))
    os.symlink(plot_tool, os.path.join(work, "rodheat-plot"))
    os.symlink(os.path.join(source, "tools"), os.path.join(work, "tools"))
    env = {"PATH": os.path.join(work, "bin") + ":/usr/bin:/bin",
           "HOME": work, "LC_ALL": "C.UTF-8", "TMPDIR": work,
           "MPLBACKEND": "Agg"}
    script = "\n".join(PROMPT.match(c).group(2) for c in commands) + "\n"
    result = subprocess.run(["bash", "-c", script], cwd=work, env=env,
                            input=("".join(t + "\n" for t in typed)).encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=300)
    return result.stdout.decode("utf-8", "replace"), None


def run_windows(commands, typed, program, emulator, work):
    shutil.copy(program, os.path.join(work, "rodheat.exe"))
    lines = ["@echo off"] + [PROMPT.match(c).group(2) for c in commands]
    with open(os.path.join(work, "example.bat"), "wb") as handle:
        handle.write(("\r\n".join(lines) + "\r\n").encode())
    result = subprocess.run(emulator + ["cmd", "/c", "example.bat"], cwd=work,
                            input=("".join(t + "\r\n" for t in typed)).encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=300)
    out = result.stdout.decode("utf-8", "replace")
    bare = out.replace("\r\n", "").count("\n")
    return out.replace("\r\n", "\n"), ("%d line ends are not CR LF" % bare if bare else None)


def main():
    args = sys.argv[1:]
    mode = args.pop(0)
    if mode == "messages":
        if not shutil.which("mandoc"):
            print("skipped: mandoc is not installed")
            sys.exit(77)
        problems = check_messages(os.path.abspath(args[0]), args[1])
        for problem in problems:
            print("FAIL: " + problem, file=sys.stderr)
        sys.exit(1 if problems else 0)
    emulator = []
    if "--" in args:
        emulator = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    if mode == "posix":
        program, plot_tool, source = (os.path.abspath(a) for a in args[:3])
        if args[1] == "-":
            NOT_RUN.append(PLOT_NOT_RUN)
        documents = args[3:]
    else:
        program, source = (os.path.abspath(a) for a in args[:2])
        documents = args[2:]
    if any(d.endswith((".1", ".1.in")) for d in documents) and not shutil.which("mandoc"):
        print("skipped: mandoc is not installed")
        sys.exit(77)

    # A name the documents use must never fall through to an installed copy
    # further along PATH.
    for path in [program] + ([plot_tool] if mode == "posix" and args[1] != "-" else []):
        if not os.access(path, os.X_OK):
            print("FAIL: %s is not a program" % path, file=sys.stderr)
            sys.exit(1)
    problems = []
    ran = 0
    for document in documents:
        found = blocks(document)
        if os.path.basename(document).startswith("README-installed"):
            for number, line in enumerate(rendered_lines(document), 1):
                for pattern in SOURCE_TREE_ONLY:
                    if re.search(pattern, line):
                        fail(problems, document, "line %d has %r, which an installed "
                             "package has not: %s" % (number, pattern, line.strip()))
        if mode == "windows":
            for number, line in enumerate(rendered_lines(document), 1):
                for pattern in NOT_ON_WINDOWS:
                    if re.search(pattern, line):
                        fail(problems, document, "line %d has %r: %s" %
                             (number, pattern, line.strip()))
        if not any(session for _, session in found):
            fail(problems, document, "shows no example")
        for block, session in found:
            if not session:
                for line in block:
                    command = re.sub(r"\s+#.*$", "", line)
                    if not command.strip():
                        continue
                    if not_run_reason(command):
                        print("not run (%s): %s" % (not_run_reason(command), command))
                    else:
                        fail(problems, document,
                             "no test runs this command and none says why: %s" % line)
                continue
            commands, typed, expected = parse_session(block)
            skipped = [c for c in commands if not_run_reason(c)]
            if skipped:
                if len(skipped) != len(commands):
                    fail(problems, document, "a block mixes commands that run with "
                         "ones that cannot: %s" % block[0])
                for command in skipped:
                    print("not run (%s): %s" % (not_run_reason(command), command))
                continue
            with tempfile.TemporaryDirectory() as work:
                if mode == "posix":
                    out, line_ends = run_posix(commands, typed, program, plot_tool,
                                               source, work)
                else:
                    out, line_ends = run_windows(commands, typed, program, emulator, work)
            ran += 1
            actual = normalise(out).split("\n")
            if actual and actual[-1] == "":
                actual.pop()
            want = expected
            if document.endswith((".1", ".1.in")):
                # A rendered page shows no trailing blanks.
                actual = [l.rstrip() for l in actual]
                want = [l.rstrip() for l in expected]
            if line_ends:
                fail(problems, document, "%s: %s" % (commands[0], line_ends))
            if not matches(want, actual):
                fail(problems, document,
                     "the example starting %r printed\n%s\ninstead of\n%s" %
                     (commands[0], "\n".join(actual), "\n".join(want)))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    print("%d examples run" % ran)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
