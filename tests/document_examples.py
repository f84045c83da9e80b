#!/usr/bin/env python3
"""Runs every example the documents show and compares what it prints.

    document_examples.py posix PROGRAM PLOT_TOOL SOURCE_DIR DOCUMENT...
    (PLOT_TOOL "-" where what the plot tool needs is not installed)
    document_examples.py windows PROGRAM.EXE SOURCE_DIR DOCUMENT... -- EMULATOR...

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

posix runs the commands with bash; windows writes them to a batch file and
runs it with the emulator's cmd, and checks that every line ends in CR LF
and that no document names what only Linux has (NOT_ON_WINDOWS).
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
    (r"^sudo ", "installs system packages: needs root and the network"),
    (r"^(cmake|ctest|cpack|cd build-\w+ && cpack|dpkg-buildpackage|"
     r"autopkgtest|bench/run|tools/(cross-check|fuzz|reproducible-deb))\b",
     "builds, packages or compares build trees, for minutes to an hour; "
     ".ci/run runs the README's build and test commands as written, and "
     "the same steps for every port and package"),
]

# Where the plot tool cannot run (PLOT_TOOL "-").
PLOT_NOT_RUN = (r"\b(rodheat-plot|tools/plot-result)\b",
                "the plot tool's dependencies are not installed here")

# The commands that start the program bare, reading the terminal.
BARE = {"rodheat", "./build/rodheat", "rodheat.exe", ".\\rodheat.exe"}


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

    problems = []
    ran = 0
    for document in documents:
        found = blocks(document)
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
                    if command.strip() and not not_run_reason(command):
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
