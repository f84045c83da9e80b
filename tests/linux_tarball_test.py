#!/usr/bin/env python3
"""Checks the Linux download as a user unpacks and runs it.

    linux_tarball_test.py TARBALL VERSION NATIVE [EMULATOR...]

One top-level folder named after the tarball; in it exactly rodheat,
rodheat-plot, both manual pages and README, owned by root, with fixed modes
and one time. The program is static and position-independent (no program
interpreter), with read-only relocations bound at start (RELRO, BIND_NOW).
It runs in an empty root, a directory holding nothing but the program, run
by chroot (or, under EMULATOR, by the emulator, for another processor),
and gives what NATIVE, the native build, gives: standard output, standard
error, status and result.txt, byte for byte. A refusal's message names
the memory free, which an empty root cannot read as the system can, so
there only the status and the untouched result file are compared.
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile

CASES = [
    # (name, standard input, PRINTF_EXPONENT_DIGITS or None, a refusal,
    #  standard descriptors closed)
    ("session", "5\n0 100\n", None, False, ()),
    ("one section", "1 20.5 80\n", None, False, ()),
    ("long run", "100000 20.5 80\n", None, False, ()),
    ("unstable", "40 1e308 -1e308\n", None, False, ()),
    ("two-digit exponents", "10 0 100\n", "2", False, ()),
    ("text after the number", "5 20x\n", None, False, ()),
    ("refusal", "abc\n", None, True, ()),
    # An empty root has no /dev/null to hold a closed descriptor open on:
    # result.txt still must not take its number.
    ("standard output closed", "5 0 100\n", None, False, (1,)),
]

FILES = ["README", "rodheat", "rodheat-plot", "rodheat-plot.1", "rodheat.1"]
EXECUTABLE = {"rodheat", "rodheat-plot"}


def check_archive(path, version, problems):
    top = os.path.basename(path)[: -len(".tar.gz")]
    if not re.fullmatch(r"rodheat-%s-linux-(x86_64|aarch64)" % re.escape(version), top):
        problems.append("tarball named %s" % top)
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        names = [m.name for m in members]
        expected = [top] + [top + "/" + name for name in FILES]
        if names != expected:
            problems.append("tarball holds %s, not %s" % (names, expected))
        for m in members:
            base = os.path.basename(m.name)
            mode = 0o755 if m.isdir() or base in EXECUTABLE else 0o644
            if m.mode != mode or (m.uid, m.gid, m.uname, m.gname) != (0, 0, "root", "root"):
                problems.append("%s: mode %o, owner %d:%d %s:%s" %
                                (m.name, m.mode, m.uid, m.gid, m.uname, m.gname))
        if len({m.mtime for m in members}) != 1:
            problems.append("the entries have different times")
        readme = archive.extractfile(top + "/README")
        if readme is None or ("rodheat %s" % version) not in readme.read().decode():
            problems.append("README does not name rodheat %s" % version)
    return top


def check_elf(program, problems):
    headers = subprocess.run(["readelf", "-lW", program], stdout=subprocess.PIPE,
                             check=True, text=True).stdout
    dynamic = subprocess.run(["readelf", "-dW", program], stdout=subprocess.PIPE,
                             check=True, text=True).stdout
    if "INTERP" in headers:
        problems.append("rodheat asks for a program interpreter: not static")
    if "Position-Independent Executable" not in headers or not re.search(r"FLAGS_1.*\bPIE\b", dynamic):
        problems.append("rodheat is not position-independent")
    if "GNU_RELRO" not in headers:
        problems.append("rodheat has no RELRO segment")
    if not re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic):
        problems.append("rodheat is not bound at start (-z now)")
    if "(NEEDED)" in dynamic:
        problems.append("rodheat needs shared libraries")


def run(command, cwd, typed, digits, closed):
    env = {"PATH": "/usr/bin:/bin"}
    if digits is not None:
        env["PRINTF_EXPONENT_DIGITS"] = digits

    def close_descriptors():
        for fd in closed:
            os.close(fd)

    result = subprocess.run(command, cwd=cwd, env=env, input=typed.encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                            preexec_fn=close_descriptors if closed else None)
    path = os.path.join(cwd, "result.txt")
    rows = open(path, "rb").read() if os.path.exists(path) else None
    return result.stdout, result.stderr, result.returncode, rows


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: linux_tarball_test.py TARBALL VERSION NATIVE [EMULATOR...]")
    path, version, native = sys.argv[1:4]
    emulator = sys.argv[4:]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        top = check_archive(path, version, problems)
        with tarfile.open(path) as archive:
            archive.extractall(work)
        program = os.path.join(work, top, "rodheat")
        check_elf(program, problems)
        for name, typed, digits, refusal, closed in CASES:
            here = os.path.join(work, "native-" + name)
            os.mkdir(here)
            expected = run([os.path.abspath(native)], here, typed, digits, closed)
            # The empty root: the program and nothing else.
            root = os.path.join(work, "root-" + name)
            os.mkdir(root)
            shutil.copy(program, root)
            if emulator:
                command = emulator + [os.path.join(root, "rodheat")]
            else:
                chroot = shutil.which("chroot") or "/usr/sbin/chroot"
                command = [chroot, root, "/rodheat"]
                if os.geteuid() != 0:
                    command = [shutil.which("unshare") or "unshare", "-r"] + command
            got = run(command, root, typed, digits, closed)
            parts = ("standard output", "standard error", "status", "result.txt")
            for part, want, have in zip(parts, expected, got):
                if refusal and part == "standard error":
                    continue
                if want != have:
                    cut = lambda value: value[:200] if isinstance(value, bytes) else value
                    problems.append("%s: %s differs: %r, native %r" %
                                    (name, part, cut(have), cut(want)))
            print("%s: %s" % (name, "compared"))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
