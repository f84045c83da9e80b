#!/usr/bin/env python3
"""Checks the Windows download as a Windows user unpacks and runs it.

    windows_zip_test.py ZIP VERSION PLOT_PYTHON -- EMULATOR...

One top-level folder named after the zip; in it exactly the program, the
manuals as HTML (rodheat.html, rodheat-plot.html), the plot tool
rodheat-plot.py and its package rodheat_plot (the modules of
tools/rodheat_plot, byte for byte), README.txt and LICENSE.txt; the two
text files with CR LF line ends only; and a README.txt that tells of no
command that exists only on Linux, each heading underlined to its length.

Unpacked, the folder's rodheat.exe runs under EMULATOR on a known input,
in a fresh folder: its prompts, rows, status and result.txt byte for byte.
Its rodheat-plot.py then draws that result.txt, run from the unpacked
folder by PLOT_PYTHON, a Python with numpy and matplotlib (there is no
Python for Windows under the emulator; "-" where there is none here, and
the test says it leaves the tool out).
"""
import html
import os
import re
import subprocess
import sys
import tempfile
import zipfile

# The plot tool's package, as the sources hold it.
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MODULES = sorted(name for name in os.listdir(os.path.join(SOURCE, "tools", "rodheat_plot"))
                 if name.endswith(".py"))

# A known run: what the program prints for "5", "0 100", and the rows it
# keeps in result.txt, each line ended by CR LF on Windows.
ROWS = b"""0 0 0 0 100 
0 0 0 1.6 100 
0 0 0.0256 3.1488 100 
0 0.0004096 0.0751616 4.64845 100 
0 0.00159908 0.147138 6.1009 100 
0 0.00390212 0.24007 7.50803 100 
0 0.00761837 0.352578 8.87161 100 
0 0.0130158 0.483363 10.1934 100 
0 0.0203331 0.631198 11.4749 100 
0 0.0297816 0.794923 12.7178 100 
0 0.0415474 0.973447 13.9236 100 
"""
ROWS = ROWS.replace(b"\n", b"\r\n")
SESSION = (b"Hello! Enter the number of sections\r\nEnter the first and the last "
           b"temperatures\r\n" + ROWS)

# Commands and paths a Windows user cannot type or find.
LINUX_ONLY = [
    r"\./[\w-]", r"~/", r"/usr/", r"/tmp\b", r"\bsudo\b", r"\bapt(-get)?\b",
    r"\bdpkg\b", r"\bulimit\b", r"\bman rodheat", r"\bcmake\b", r"\bexport\b",
    r"\bgzip\b", r"\bchmod\b", r"\bls\b", r"\bcat\b", r"\bhead\b",
    r"\bSIGPIPE\b", r"\b141\b", r"\brodheat-plot +(-|\S+\.(txt|png|svg))",
]


def run_programs(archive, top, plot_python, emulator, problems):
    """Unpacks the zip and runs each of its programs from the folder."""
    with tempfile.TemporaryDirectory() as work:
        archive.extractall(work)
        folder = os.path.join(work, top)
        here = os.path.join(work, "session")
        os.mkdir(here)
        result = subprocess.run(emulator + [os.path.join(folder, "rodheat.exe")], cwd=here,
                                input=b"5\r\n0 100\r\n", stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=300)
        path = os.path.join(here, "result.txt")
        rows = open(path, "rb").read() if os.path.exists(path) else None
        # Wine's own notes (a prefix updated) are not the program's.
        messages = b"".join(line for line in result.stderr.splitlines(True)
                            if not line.startswith(b"wine: "))
        if (result.returncode, result.stdout, messages, rows) != (0, SESSION, b"", ROWS):
            problems.append("the zip's rodheat.exe: status %d, output %r, messages %r, "
                            "result.txt %r" % (result.returncode, result.stdout[:300],
                                               messages[:300], (rows or b"")[:300]))
        print("rodheat.exe: ran")
        if plot_python == "-":
            print("rodheat-plot.py: not run, no Python with numpy and matplotlib given")
            return
        env = {"PATH": "/usr/bin:/bin", "HOME": work, "LC_ALL": "C.UTF-8",
               "PYTHONDONTWRITEBYTECODE": "1"}
        result = subprocess.run([plot_python, os.path.join(folder, "rodheat-plot.py"),
                                 "result.txt", "rod.png"], cwd=here, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        picture = os.path.join(here, "rod.png")
        drawn = os.path.exists(picture) and open(picture, "rb").read(8) == b"\x89PNG\r\n\x1a\n"
        # The tool names itself as it was started: rodheat-plot.py.
        if (result.returncode, result.stdout, result.stderr) != \
                (0, b"rodheat-plot.py: wrote rod.png\n", b"") or not drawn:
            problems.append("the zip's rodheat-plot.py: status %d, output %r, messages %r%s" %
                            (result.returncode, result.stdout, result.stderr[-600:],
                             "" if drawn else ", no PNG"))
        print("rodheat-plot.py: %s" % ("drew result.txt" if drawn else "FAILED"))


def main():
    if len(sys.argv) < 5 or sys.argv[4] != "--":
        sys.exit("usage: windows_zip_test.py ZIP VERSION PLOT_PYTHON -- EMULATOR...")
    path, version, plot_python = sys.argv[1:4]
    emulator = sys.argv[5:]
    problems = []
    top = os.path.basename(path)[: -len(".zip")]
    if not re.fullmatch(r"rodheat-%s-win(64|32)" % re.escape(version), top):
        problems.append("zip named %s" % top)
    archive = zipfile.ZipFile(path)
    names = sorted(archive.namelist())
    expected = sorted([top + "/", top + "/rodheat_plot/"] + [top + "/" + name for name in
                      ("LICENSE.txt", "README.txt", "rodheat-plot.py", "rodheat.exe",
                       "rodheat.html", "rodheat-plot.html")] +
                      [top + "/rodheat_plot/" + name for name in MODULES])
    if names != expected:
        problems.append("zip holds %s, not %s" % (names, expected))
    contents = {name: archive.read(name) for name in names if not name.endswith("/")}
    for name in MODULES:
        shipped = top + "/rodheat_plot/" + name
        source = open(os.path.join(SOURCE, "tools", "rodheat_plot", name), "rb").read()
        if shipped in contents and contents[shipped] != source:
            problems.append("%s is not tools/rodheat_plot/%s" % (shipped, name))
    for name in (top + "/README.txt", top + "/LICENSE.txt"):
        text = contents.get(name, b"")
        bare = text.replace(b"\r\n", b"").count(b"\n") + text.replace(b"\r\n", b"").count(b"\r")
        if bare or not text.endswith(b"\r\n"):
            problems.append("%s: %d line ends that are not CR LF" % (name, bare))
    readme = contents.get(top + "/README.txt", b"").decode("utf-8", "replace")
    for number, line in enumerate(readme.splitlines(), 1):
        for pattern in LINUX_ONLY:
            if re.search(pattern, line):
                problems.append("README.txt line %d has %r: %s" % (number, pattern, line.strip()))
    # Every heading is underlined to its length.
    lines = readme.splitlines()
    for number, line in enumerate(lines[1:], 2):
        if line and set(line) <= set("=-") and len(line) != len(lines[number - 2]):
            problems.append("README.txt line %d underlines %d characters with %d" %
                            (number, len(lines[number - 2]), len(line)))
    if "rodheat %s" % version not in readme:
        problems.append("README.txt does not name version %s" % version)
    for page in ("rodheat", "rodheat-plot"):
        manual = contents.get(top + "/%s.html" % page, b"").decode("utf-8", "replace")
        if not manual.startswith("<!DOCTYPE html>") or "rodheat %s" % version not in manual:
            problems.append("%s.html is not the manual of version %s" % (page, version))
    # The plot tool tells Windows readers how to run it and what it needs.
    plot_manual = contents.get(top + "/rodheat-plot.html", b"").decode("utf-8", "replace")
    plot_manual = " ".join(html.unescape(re.sub(r"<[^>]*>", "", plot_manual)).split())
    for told in ("py rodheat-plot.py", "py -m pip install matplotlib scipy"):
        if told not in plot_manual:
            problems.append("rodheat-plot.html does not say %s" % told)
    if ('VERSION = "%s"' % version).encode() not in contents.get(top + "/rodheat-plot.py", b""):
        problems.append("rodheat-plot.py is not the plot tool of version %s" % version)
    if not contents.get(top + "/rodheat.exe", b"").startswith(b"MZ"):
        problems.append("rodheat.exe is not a Windows program")
    run_programs(archive, top, plot_python, emulator, problems)
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
