#!/usr/bin/env python3
"""The program alone in an empty root, where there is no /proc to read.

    empty_root_test.py PROGRAM

PROGRAM is a static build of rodheat. It runs in a directory that holds
nothing but itself, entered by chroot, under an address-space limit
(ulimit -v) and then a data-size limit (ulimit -d): a refusal names the
limit and the largest number of sections M, a run of M sections goes to
its last row, and M + 1 are refused, naming the same M. Each refusal says
that M counts no free memory, which cannot be read there. Exits 77 (a
skip) where the root cannot be entered: not root, or chroot not allowed.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# Where nothing in /proc can be read, neither the free memory nor a
# control group's limit is known, and every number named says so.
FREE_UNREAD = (", or fewer if the free memory or the memory limit of this "
               "process's control group, which could not be read, is less")

CASES = [
    # (name, resource, bytes, what the refusal names)
    ("address space", resource.RLIMIT_AS, 20000 * 1024,
     "left under the address-space limit"),
    ("data size", resource.RLIMIT_DATA, 16 << 20,
     "left under the data-size limit"),
]


def run(root, limit, typed):
    """Runs the program in `root` under `limit` (resource, bytes): status,
    standard error, and the rows of result.txt, or None."""
    resource_id, size = limit

    def enter():
        os.chroot(root)
        os.chdir("/")
        resource.setrlimit(resource_id, (size, size))

    result = subprocess.run(["/rodheat"], input=typed.encode(), env={},
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=enter, timeout=300)
    path = os.path.join(root, "result.txt")
    rows = None
    if os.path.exists(path):
        with open(path, "rb") as result_file:
            rows = result_file.read().count(b"\n")
        os.remove(path)
    return result.returncode, result.stderr.decode(errors="replace"), rows


def announced(message):
    """The largest number of sections a refusal names, or None."""
    found = re.search(r"must be at most (\d+)", message)
    return int(found.group(1)) if found else None


def check(root, name, limit, measured, problems):
    def problem(text):
        problems.append("%s: %s" % (name, text))

    status, err, rows = run(root, limit, "2147483647 0 0\n")
    if status != 1 or not err.startswith("rodheat: 2147483647 sections need ") \
            or measured not in err or err.count("\n") != 1:
        problem("the refusal of 2147483647 is status %d, %r" % (status, err))
        return
    if not err.rstrip("\n").endswith(FREE_UNREAD):
        problem("the refusal does not say that the free memory could not be "
                "read: %r" % err)
    most = announced(err)
    if most is None or most < 1000:
        problem("the refusal names no usable number: %r" % err)
        return
    status, err, rows = run(root, limit, "%d 0 0\n" % most)
    if status != 0 or rows != 11:
        problem("%d sections, the most named: status %d, %s rows, %r" %
                (most, status, rows, err))
    status, err, rows = run(root, limit, "%d 0 0\n" % (most + 1))
    if status != 1 or measured not in err or announced(err) != most \
            or FREE_UNREAD not in err or rows is not None:
        problem("%d sections, one more than named: status %d, %r" %
                (most + 1, status, err))
    print("%s: %d sections run, %d are refused" % (name, most, most + 1))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: empty_root_test.py PROGRAM")
    program = sys.argv[1]
    if os.geteuid() != 0:
        print("skipped: only root can enter an empty root by chroot")
        return SKIP
    problems = []
    with tempfile.TemporaryDirectory() as root:
        shutil.copy(program, os.path.join(root, "rodheat"))
        try:
            subprocess.run(["/rodheat", "--version"], stdout=subprocess.DEVNULL,
                           preexec_fn=lambda: os.chroot(root), check=True)
        except (OSError, subprocess.SubprocessError) as error:
            print("skipped: the empty root cannot be entered: %s" % error)
            return SKIP
        if os.listdir(root) != ["rodheat"]:
            problems.append("the root holds %s" % os.listdir(root))
        for name, resource_id, size, measured in CASES:
            check(root, name, (resource_id, size), measured, problems)
    for text in problems:
        print("FAIL: " + text, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
