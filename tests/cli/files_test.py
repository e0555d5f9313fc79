#!/usr/bin/env python3
"""The files the tool writes or replaces never lose a byte: faults found by
killing it at any moment (kill -9), appending to a file while it formats
it, giving it bytes it cannot format completely and files it cannot read.

Environment as for cli_test.py. As root, the files live on a tmpfs of the
test's own and a second user owns what the owner cases need.
Run one group: files_test.py KillTest
"""

import contextlib
import fcntl
import os
import pwd
import random
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import AB, BIN, CLASSIC, TempDirTest, run  # noqa: E402

# The classic layout's -i takes a file whole, as one statement: these are
# files of a statement a line.
LAYOUTS = [("modern", []), ("classic", [*CLASSIC, "--lines"])]
# A statement that a NUL byte ends for the classic layout, and one that
# --capacity 40 cuts.
NUL_DATA = b"select a,b from t\0 where x=1 and y=2\nselect c,d from u\n"
CUT_DATA = b"select a,b from t where x=1 and y=2\n"


def squeezed(data):
    """The bytes that formatting must keep: all but spaces and line ends."""
    return data.translate(None, b" \r\n")


def strays(folder, name):
    return sorted(n for n in os.listdir(folder) if n.startswith("." + name + ".orvalt-"))


@contextlib.contextmanager
def own_tmpfs(folder, size="512m"):
    """A real tmpfs mounted on `folder` where the test may mount one (root),
    else the folder as it is."""
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder],
        capture_output=True).returncode == 0
    if not mounted:
        print("note: no tmpfs of the test's own here; the temporary folder is used",
              file=sys.stderr)
    try:
        yield folder
    finally:
        if mounted:
            subprocess.run(["umount", folder], check=True)


def other_user():
    """The uid of a second user: Debian's "nobody", who owns no file of ours."""
    return pwd.getpwnam("nobody").pw_uid


def as_user(uid, args):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *args]


class NulAndCutTest(TempDirTest):
    """-i replaces a file only by a text that holds all of it; no output
    drops the bytes after a NUL."""

    def test_in_place_leaves_a_file_it_cannot_format_completely(self):
        for name, args, data in [
            ("classic, a NUL, whole", [*CLASSIC, "-i"], NUL_DATA),
            ("classic, a NUL, line by line", [*CLASSIC, "--lines", "-i"], NUL_DATA),
            ("classic, cut, whole", ["--capacity", "40", "--whole", "-i"], CUT_DATA),
            ("classic, cut, line by line", ["--capacity", "40", "-i"], CUT_DATA),
        ]:
            with self.subTest(name):
                path = self.write("f.sql", data)
                rc, out, err = run(args + [path], reports=False)
                self.assertEqual((rc, out), (1, b""))
                self.assertIn(path.encode() + b": left as it was: not every statement in it "
                              b"was formatted completely\n", err)
                self.assertEqual(self.read(path), data)
                self.assertEqual(os.listdir(self.dir), ["f.sql"])

    def test_nul_bytes_and_what_follows_them_are_kept(self):
        # The modern layout keeps NUL bytes as text, whole or line by line;
        # the classic one formats the statement up to the NUL and keeps the
        # rest as it came.
        for name, args, rc_wanted in [
            ("modern, whole, -i", ["-i"], 0),
            ("modern, line by line, -i", ["--lines", "-i"], 0),
            ("modern, line by line", ["--lines"], 0),
            ("classic, line by line", CLASSIC, 1),
            ("classic, whole, -o", [*CLASSIC, "--whole", "-o"], 1),
        ]:
            with self.subTest(name):
                path = self.write("f.sql", NUL_DATA)
                dst = os.path.join(self.dir, "out.sql")
                if args[-1] == "-o":
                    args = args + [dst]
                rc, out, err = run(args + [path], reports=False)
                self.assertEqual(rc, rc_wanted, err)
                written = (self.read(path) if "-i" in args else self.read(dst) if "-o" in args
                           else out)
                self.assertEqual(squeezed(written), squeezed(NUL_DATA))
                if "-i" in args:
                    self.assertNotEqual(written, NUL_DATA)  # it was formatted

    def test_output_that_would_be_cut_is_not_written(self):
        src = self.write("in.sql", CUT_DATA)
        dst = self.write("out.sql", b"earlier")
        for args in (["--capacity", "40"], ["--capacity", "40", "--whole"]):
            with self.subTest(args=args):
                rc, out, err = run([*args, "-o", dst, src], reports=False)
                self.assertEqual(rc, 1)
                self.assertIn(dst.encode() + b": not written: 1 statement was cut at the "
                              b"capacity\n", err)
                self.assertEqual(self.read(dst), b"earlier")
                self.assertEqual(sorted(os.listdir(self.dir)), ["in.sql", "out.sql"])
        # Standard output is the classic layout's filter: a cut statement
        # comes out cut, as the desktop program gives it.
        self.assertEqual(run(["--capacity", "40", src])[0], 1)


class LiveFileTest(TempDirTest):
    """A file that grows while -i formats it (a live log or audit trail)
    stays as it is, with every line appended."""

    def test_lines_appended_while_formatting_are_kept(self):
        for name, args in [("modern, line by line", ["--lines"]), ("modern, whole", []),
                           ("classic", [*CLASSIC, "--lines"])]:
            with self.subTest(name):
                with own_tmpfs(self.dir):
                    path = os.path.join(self.dir, "f.sql")
                    with open(path, "wb") as f:
                        f.write(b"select a,b from t where x = 1;\n" * 300000)
                    appender = subprocess.Popen(
                        ["sh", "-c", 'for i in $(seq 100); do echo "select m$i from t" >> "$0"; '
                         'sleep 0.01; done', path])
                    start = os.path.getsize(path)
                    while os.path.getsize(path) == start:  # it is appending
                        time.sleep(0.001)
                    rc, out, err = run([*args, "-q", "-i", path], reports=False)
                    appender.wait(timeout=60)
                    self.assertEqual(rc, 2, err)
                    self.assertEqual(err, b"orvalt: " + path.encode() + b": changed while it "
                                     b"was formatted; left as it is\n")
                    lines = self.read(path).split(b"\n")
                    for i in range(1, 101):
                        self.assertIn(b"select m%d from t" % i, lines)
                    self.assertEqual(strays(self.dir, "f.sql"), [])


class KillTest(TempDirTest):
    """kill -9 at any moment leaves the target old or new, and whatever a
    kill leaves beside it is gone once the next run on it starts."""

    KILLS = 50

    def setUp(self):
        super().setUp()
        # Statements both layouts format completely, a few MB of them.
        self.src = self.write("src.sql", b"".join(
            b"select a, b, c from t%d where x = %d and y = 'v';\n" % (i % 97, i)
            for i in range(100000)))

    def target_states(self, args, mode, folder):
        """(old, new) bytes of the target for a run of `args` with `mode`."""
        old = self.read(self.src) if mode == "-i" else b"earlier\n"
        probe = os.path.join(folder, "probe.sql")
        with open(probe, "wb") as f:
            f.write(old)
        subprocess.run(self.command(args, mode, probe), timeout=120, check=True)
        new = self.read(probe)
        os.unlink(probe)
        self.assertNotEqual(old, new)
        return old, new

    def command(self, args, mode, target):
        return [BIN, *args, "-q", *(["-i", target] if mode == "-i" else ["-o", target, self.src])]

    def cases(self):
        """Each layout with -o and with -i on a tmpfs of the test's own:
        (layout, args, mode, folder, target, old bytes, new bytes)."""
        folder = os.path.join(self.dir, "fs")
        os.mkdir(folder)
        with own_tmpfs(folder):
            for layout, args in LAYOUTS:
                for mode in ("-o", "-i"):
                    with self.subTest(layout=layout, mode=mode):
                        old, new = self.target_states(args, mode, folder)
                        target = os.path.join(folder, "out.sql")
                        yield layout, args, mode, folder, target, old, new
                        os.unlink(target)

    def test_kill_at_any_moment(self):
        rng = random.Random(28)
        for layout, args, mode, folder, target, old, new in self.cases():
            with open(target, "wb") as f:
                f.write(old)
            began = time.monotonic()
            subprocess.run(self.command(args, mode, target), timeout=120)
            took = time.monotonic() - began
            seen = 0
            for _ in range(self.KILLS):
                with open(target, "wb") as f:
                    f.write(old)
                p = subprocess.Popen(self.command(args, mode, target))
                time.sleep(rng.uniform(0, took * 1.2))
                p.kill()
                p.wait(timeout=60)
                self.assertIn(self.read(target), (old, new))
                seen += len(strays(folder, "out.sql"))
            # The next run removes what a kill left.
            with open(target, "wb") as f:
                f.write(old)
            subprocess.run(self.command(args, mode, target), timeout=120)
            self.assertEqual(self.read(target), new)
            self.assertEqual(strays(folder, "out.sql"), [])
            self.assertEqual(sorted(os.listdir(folder)), ["out.sql"])
            print(f"{layout} {mode}: {self.KILLS} kills, a run takes {took:.3f} s; "
                  f"left between runs: {seen}", file=sys.stderr)

    def test_kill_between_naming_and_renaming(self):
        # The moment no system can close: the finished file has its
        # temporary name and is not yet renamed over the target. strace holds
        # the rename back so that the kill lands there every time.
        if subprocess.run(["strace", "-V"], capture_output=True).returncode != 0:
            self.skipTest("needs strace")
        for _, args, mode, folder, target, old, new in self.cases():
            for _ in range(3):
                with open(target, "wb") as f:
                    f.write(old)
                tracer = subprocess.Popen(
                    ["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                     "trace=rename,renameat,renameat2", "-e",
                     "inject=rename,renameat,renameat2:delay_enter=5000000",
                     *self.command(args, mode, target)], stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 60
                while not strays(folder, "out.sql") and time.monotonic() < deadline:
                    time.sleep(0.001)
                self.assertTrue(strays(folder, "out.sql"), "never named")
                with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as f:
                    for child in f.read().split():
                        os.kill(int(child), signal.SIGKILL)
                tracer.wait(timeout=60)
                self.assertEqual(self.read(target), old)
                # What the kill left is removed by the next run.
                subprocess.run(self.command(args, mode, target), timeout=120)
                self.assertEqual(self.read(target), new)
                self.assertEqual(sorted(os.listdir(folder)), ["out.sql"])

    def test_live_and_foreign_temporaries_stay(self):
        # Only what a killed run left goes: a temporary file still locked by
        # a live run, or one of another user, stays.
        target = self.write("out.sql", b"earlier\n")
        live = self.write(".out.sql.orvalt-LiveRun1", b"being written")
        foreign = self.write(".out.sql.orvalt-OtherOne", b"another user's")
        near = self.write(".out.sql.orvalt-TooLongName", b"not such a name")
        self.write(".out.sql.orvalt-DeadRun1", b"left by a killed run")
        if os.geteuid() == 0:
            uid = other_user()
            os.chown(foreign, uid, uid)
        with open(live, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            self.assertEqual(run(["-q", "-o", target], AB)[0], 0)
        expected = [".out.sql.orvalt-LiveRun1", ".out.sql.orvalt-TooLongName", "out.sql",
                    "src.sql"]
        if os.geteuid() == 0:
            expected.insert(1, ".out.sql.orvalt-OtherOne")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(expected))
        self.assertEqual(self.read(near), b"not such a name")


class ManyFilesTest(TempDirTest):
    """One file that cannot be read stops no other."""

    def test_one_unreadable_and_one_missing_among_many(self):
        uid = other_user() if os.geteuid() == 0 else None
        if uid is not None:
            os.chown(self.dir, uid, uid)
        for layout, args in LAYOUTS:
            with self.subTest(layout=layout):
                paths = [self.write(f"f{i:04}.sql", b"select a,b from t where x = %d\n" % i)
                         for i in range(1000)]
                if uid is not None:
                    for p in paths:
                        os.chown(p, uid, uid)
                os.chmod(paths[500], 0)
                missing = os.path.join(self.dir, "missing.sql")

                def tool(*more):
                    command = [BIN, *args, "-q", *more]
                    p = subprocess.run(as_user(uid, command) if uid is not None else command,
                                       capture_output=True, timeout=300)
                    return p.returncode, p.stdout, p.stderr

                bad = (f"orvalt: {paths[500]}: Permission denied\n"
                       f"orvalt: {missing}: No such file or directory\n").encode()
                rc, out, err = tool("--check", *paths[:600], missing, *paths[600:])
                self.assertEqual((rc, out, err), (2, b"", bad))
                rc, out, err = tool(paths[499], paths[500], paths[501])
                self.assertEqual((rc, err), (2, bad.split(b"\n")[0] + b"\n"))
                self.assertIn(b"x = 499", out)
                self.assertIn(b"x = 501", out)
                rc, out, err = tool("-i", *paths[:600], missing, *paths[600:])
                self.assertEqual((rc, out, err), (2, b"", bad))
                for i, p in enumerate(paths):
                    if i != 500:
                        self.assertIn(b"\nfrom t", self.read(p), p)
                os.chmod(paths[500], 0o644)
                self.assertEqual(self.read(paths[500]), b"select a,b from t where x = 500\n")
                # -o writes one output of them all: it stays as it was.
                dst = self.write("out.sql", b"earlier")
                os.chmod(paths[500], 0)
                if uid is not None:
                    os.chown(dst, uid, uid)
                rc, out, err = tool("-o", dst, *paths[499:502])
                self.assertEqual((rc, self.read(dst)), (2, b"earlier"))
                for p in paths + [dst]:
                    os.unlink(p)


class PromisesTest(TempDirTest):
    """What -i does to links and read-only files, and the limits, as the
    README and the man page say them where the promise is made."""

    ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

    def test_in_place_writes_a_new_file_as_sed_does(self):
        path = self.write("f.sql", AB + b"\n")
        link = os.path.join(self.dir, "link.sql")
        os.link(path, link)
        os.chmod(path, 0o444)
        self.assertEqual(run(["-q", "-i", path])[0], 0)
        self.assertEqual(self.read(link), AB + b"\n")  # the hard link keeps the old text
        self.assertNotEqual(self.read(path), AB + b"\n")
        self.assertEqual(os.stat(path).st_mode & 0o7777, 0o444)

    def test_documents_say_the_limits(self):
        with open(os.path.join(self.ROOT, "README.md"), encoding="utf-8") as f:
            readme = " ".join(f.read().split())
        with open(os.path.join(self.ROOT, "cli", "orvalt.1"), encoding="utf-8") as f:
            man = " ".join(f.read().split())
        # Where the default capacity is promised to cut nothing real.
        capacity = readme[readme.index("| `--capacity N` |"):][:400]
        self.assertIn("over about 3 MiB is passed through", capacity)
        self.assertIn("whole input of up to 1 GiB", readme)
        self.assertIn("splits hard links and replaces a read-only file", readme)
        for words in ("statements of up to about 3 MiB are formatted", "up to 1073741824 bytes",
                      "a hard link to the old one keeps the old text",
                      "a read-only file in a folder you may write is replaced too",
                      "the next run of \\fB\\-o\\fR or \\fB\\-i\\fR on the same"):
            self.assertIn(words, man)


if __name__ == "__main__":
    program = unittest.main(exit=False)
    r = program.result
    failed = len(r.failures) + len(r.errors)
    print(f"{r.testsRun - failed - len(r.skipped)} passed, {failed} failed, "
          f"{len(r.skipped)} skipped", file=sys.stderr)
    sys.exit(0 if r.wasSuccessful() else 1)
