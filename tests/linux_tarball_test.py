#!/usr/bin/env python3
"""Checks the Linux download as a user unpacks and runs it.

    linux_tarball_test.py [--fixed-address] TARBALL VERSION NATIVE [EMULATOR...]

One top-level folder named after the tarball (rodheat-VERSION-linux-, then
the processor as uname -m names it); in it exactly rodheat, rodheat-plot,
the package rodheat_plot that it runs (the modules of tools/rodheat_plot,
byte for byte), both manual pages and README, owned by root, with fixed
modes and one time. The program is static, with no program interpreter and
no shared library, and keeps read-only relocations (RELRO); it is
position-independent and bound at start (BIND_NOW), or with
--fixed-address, where the C library cannot link that, at a fixed address
with no dynamic section at all.

It runs in an empty root, a directory holding nothing but the program, run
by chroot (or, under EMULATOR, by the emulator, for another processor),
and gives what NATIVE, the native build, gives: standard output, standard
error, status and result.txt, byte for byte. A refusal's message names
the memory free, which an empty root cannot read as the system can, so
there only the status and the untouched result file are compared.

The plot tool runs from the unpacked folder, as ./rodheat-plot, with the
system's Python 3, and again after the README's install commands have
copied the programs into an empty home, from there, beside the program
copied with it: each draws the rows the program wrote.
"""
import glob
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

FILES = ["README", "rodheat", "rodheat-plot", "rodheat-plot.1", "rodheat.1", "rodheat_plot"]
EXECUTABLE = {"rodheat", "rodheat-plot"}
# The plot tool's package, as the sources hold it.
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MODULES = {os.path.basename(path): path for path in
           glob.glob(os.path.join(SOURCE, "tools", "rodheat_plot", "*.py"))}


def check_archive(path, version, problems):
    top = os.path.basename(path)[: -len(".tar.gz")]
    if not re.fullmatch(r"rodheat-%s-linux-[a-z0-9_]+" % re.escape(version), top):
        problems.append("tarball named %s" % top)
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        names = [m.name for m in members]
        expected = sorted([top] + [top + "/" + name for name in FILES] +
                          [top + "/rodheat_plot/" + name for name in MODULES])
        if names != expected:
            problems.append("tarball holds %s, not %s" % (names, expected))
        for name, source in sorted(MODULES.items()):
            shipped = top + "/rodheat_plot/" + name
            if shipped in names and archive.extractfile(shipped).read() != open(source, "rb").read():
                problems.append("%s is not tools/rodheat_plot/%s" % (shipped, name))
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


def check_elf(program, fixed_address, problems):
    headers = subprocess.run(["readelf", "-lW", program], stdout=subprocess.PIPE,
                             check=True, text=True).stdout
    dynamic = subprocess.run(["readelf", "-dW", program], stdout=subprocess.PIPE,
                             check=True, text=True).stdout
    if "INTERP" in headers:
        problems.append("rodheat asks for a program interpreter: not static")
    if "GNU_RELRO" not in headers:
        problems.append("rodheat has no RELRO segment")
    if "(NEEDED)" in dynamic:
        problems.append("rodheat needs shared libraries")
    if fixed_address:
        if "EXEC (Executable file)" not in headers or "DYNAMIC" in headers:
            problems.append("rodheat is not a static program at a fixed address")
        return
    if "Position-Independent Executable" not in headers or not re.search(r"FLAGS_1.*\bPIE\b", dynamic):
        problems.append("rodheat is not position-independent")
    if not re.search(r"\(FLAGS\).*\bBIND_NOW\b", dynamic):
        problems.append("rodheat is not bound at start (-z now)")


def run(command, cwd, typed, digits, closed=(), env=None):
    env = dict(env or {"PATH": "/usr/bin:/bin"})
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


# The README's commands that copy the download where the shell finds it:
# its indented lines that begin with "install ".
def install_commands(readme):
    return [line.strip() for line in readme.splitlines() if line.startswith("  install ")]


def check_plot_tool(folder, home, rows, env, where, problems):
    """Runs FOLDER/rodheat-plot on ROWS, a result file, as a user would."""
    here = os.path.join(home, "plot-" + where)
    os.mkdir(here)
    with open(os.path.join(here, "result.txt"), "wb") as out:
        out.write(rows)
    result = subprocess.run([os.path.join(folder, "rodheat-plot"), "result.txt", "rod.png"],
                            cwd=here, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=300)
    picture = os.path.join(here, "rod.png")
    drawn = os.path.exists(picture) and open(picture, "rb").read(8) == b"\x89PNG\r\n\x1a\n"
    if (result.returncode, result.stdout, result.stderr) != (0, b"rodheat-plot: wrote rod.png\n", b"") \
            or not drawn:
        problems.append("rodheat-plot %s: status %d, output %r, messages %r%s" %
                        (where, result.returncode, result.stdout, result.stderr[-600:],
                         "" if drawn else ", no PNG"))
    print("rodheat-plot %s: %s" % (where, "drew the rows" if drawn else "FAILED"))


def main():
    arguments = sys.argv[1:]
    fixed_address = arguments[:1] == ["--fixed-address"]
    if fixed_address:
        arguments = arguments[1:]
    if len(arguments) < 3:
        sys.exit("usage: linux_tarball_test.py [--fixed-address] TARBALL VERSION NATIVE [EMULATOR...]")
    path, version, native = arguments[:3]
    emulator = arguments[3:]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        top = check_archive(path, version, problems)
        with tarfile.open(path) as archive:
            archive.extractall(work)
        folder = os.path.join(work, top)
        program = os.path.join(folder, "rodheat")
        check_elf(program, fixed_address, problems)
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
            if name == "session":
                rows = got[3] or b""

        # The plot tool, from the folder, then installed as the README says
        # into an empty home, where the program runs too.
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LC_ALL": "C.UTF-8"}
        check_plot_tool(folder, home, rows, env, "in the folder", problems)
        readme = open(os.path.join(folder, "README"), encoding="utf-8").read()
        commands = install_commands(readme)
        if not commands:
            problems.append("README tells no install command")
        for command in commands:
            result = subprocess.run(["bash", "-c", command], cwd=folder, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if result.returncode != 0:
                problems.append("README's %r failed: %r" % (command, result.stdout))
        installed = os.path.join(home, ".local", "bin")
        check_plot_tool(installed, home, rows, env, "installed", problems)
        if os.path.exists(os.path.join(installed, "rodheat")):
            got = run(emulator + [os.path.join(installed, "rodheat")], home, "5\n0 100\n", None)
            if got[3] != rows or got[2] != 0:
                problems.append("the installed rodheat: status %d, result.txt %r" % (got[2], got[3]))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
