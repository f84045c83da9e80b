#!/usr/bin/env python3
"""Runs the Windows program, through its emulator, where a Windows user
meets what only Windows words its own way.

    windows_messages_test.py PROGRAM.EXE -- EMULATOR...

- a folder named result.txt in the way: the message says so;
- a disk that fills in the middle of a row (a small tmpfs, which needs
  root to mount; skipped, and said so, without): the message says the disk
  is full, result.txt keeps the whole rows that went to standard output
  before, and nothing of the row that did not fit.

What Windows must say as every other system does (the byte-order marks,
a Ctrl-Z in piped input) tools/cross-check compares with the native
program instead.
"""
import os
import re
import subprocess
import sys
import tempfile

FOLDER = ('rodheat: cannot write "result.txt": a folder of that name is in '
          "the way; it holds none of this run's rows (every row went to "
          "standard output)\r\n")
FULL = re.compile(r'rodheat: cannot write "result.txt": No space left on '
                  r"device; it holds only the first (\d+) of the 11 rows "
                  r"\(every row went to standard output\)\r\n$")


def run(command, directory, text):
    result = subprocess.run(command, cwd=directory, input=text.encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=300)
    return result.returncode, result.stdout.decode("latin-1"), \
        result.stderr.decode("latin-1")


def main():
    args = sys.argv[1:]
    program = os.path.abspath(args[0])
    emulator = args[args.index("--") + 1:]
    command = emulator + [program]
    problems = []

    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "result.txt"))
        status, out, err = run(command, work, "3 0 1\n")
        if status != 2 or err != FOLDER:
            problems.append("a folder in the way: status %d, %r" % (status, err))

    with tempfile.TemporaryDirectory() as work:
        full = os.path.join(work, "full")
        os.mkdir(full)
        mounted = os.geteuid() == 0 and subprocess.call(
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
            stderr=subprocess.DEVNULL) == 0
        if not mounted:
            print("skipped the full disk: mounting a small tmpfs needs root")
        else:
            try:
                # 3000 sections: rows of some 3 to 35 KiB, so that the disk
                # fills in the middle of one.
                status, out, err = run(command, full, "3000 0 100\n")
                with open(os.path.join(full, "result.txt"), "rb") as handle:
                    kept = handle.read().decode("latin-1")
            finally:
                # Detached at once: the Wine server may still hold the
                # folder the program ran in as its current one for a while.
                subprocess.call(["umount", "--lazy", full])
            match = FULL.search(err)
            if status != 2 or not match:
                problems.append("a full disk: status %d, %r" % (status, err))
            else:
                rows = out.split("\r\n")[2:]  # after the two prompts
                whole = int(match.group(1))
                if not 0 < whole < 11 or kept != "".join(r + "\r\n" for r in rows[:whole]):
                    problems.append("a full disk: result.txt holds %d bytes, not "
                                    "the first %d rows" % (len(kept), whole))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
