#!/usr/bin/env python3
"""Checks the Windows download as a Windows user unpacks it.

    windows_zip_test.py ZIP VERSION

One top-level folder named after the zip; in it exactly the program, the
manuals as HTML (rodheat.html, rodheat-plot.html), the plot tool
rodheat-plot.py and its package rodheat_plot, README.txt and LICENSE.txt;
the two text files with CR LF
line ends only; and a README.txt that tells of no command that exists only
on Linux, each heading underlined to its length.
"""
import html
import os
import re
import sys
import zipfile

# Commands and paths a Windows user cannot type or find.
LINUX_ONLY = [
    r"\./[\w-]", r"~/", r"/usr/", r"/tmp\b", r"\bsudo\b", r"\bapt(-get)?\b",
    r"\bdpkg\b", r"\bulimit\b", r"\bman rodheat", r"\bcmake\b", r"\bexport\b",
    r"\bgzip\b", r"\bchmod\b", r"\bls\b", r"\bcat\b", r"\bhead\b",
    r"\bSIGPIPE\b", r"\b141\b", r"\brodheat-plot +(-|\S+\.(txt|png|svg))",
]


def main():
    path, version = sys.argv[1:]
    problems = []
    top = os.path.basename(path)[: -len(".zip")]
    if not re.fullmatch(r"rodheat-%s-win(64|32)" % re.escape(version), top):
        problems.append("zip named %s" % top)
    archive = zipfile.ZipFile(path)
    names = sorted(archive.namelist())
    expected = sorted([top + "/", top + "/rodheat_plot/"] + [top + "/" + name for name in
                      ("LICENSE.txt", "README.txt", "rodheat-plot.py", "rodheat.exe",
                       "rodheat.html", "rodheat-plot.html")] +
                      [top + "/rodheat_plot/%s.py" % module for module in
                       ("__init__", "command", "exact", "figure", "reading")])
    if names != expected:
        problems.append("zip holds %s, not %s" % (names, expected))
    contents = {name: archive.read(name) for name in names if not name.endswith("/")}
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
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
