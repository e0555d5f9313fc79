#!/usr/bin/env python3
"""The tool in a project: --diff, folder arguments with .orvaltignore, and
the project file .orvalt.toml, with their errors.

Environment: ORVALT_BIN (the binary). Run one group: project_test.py DiffTest
"""

import difflib
import os
import pty
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import scratch_folder  # noqa: E402

BIN = os.environ.get("ORVALT_BIN", "orvalt")

MESSY = b"select a,b from t;\n-- kept as it is\nselect 1;\nselect  x , y from z where q=1;\n"
CJK = "select '注文 😀' as e, a,b from t where x = 'é';\n".encode()


def run(*args, cwd=None, input=b""):
    return subprocess.run([BIN, *args], input=input, capture_output=True, cwd=cwd)


def formatted(text, *args):
    return subprocess.run([BIN, *args], input=text, capture_output=True, check=True).stdout


class Folder(scratch_folder.ScratchFolderTest):
    prefix = "orvalt-project-"


class DiffTest(Folder):
    def test_diff_applies_and_matches_difflib(self):
        cases = [
            ("several hunks' worth", MESSY),
            ("non-ASCII text", CJK),
            ("no final line end", b"select a,b from t"),
            ("CR LF line ends kept", b"select a,b from t;\r\nselect 1;\r\n"),
            ("long file, changes far apart",
             b"".join(b"select %d;\n" % i for i in range(30)) + b"select a,b from t;\n" +
             b"".join(b"select %d;\n" % i for i in range(30)) + b"select c,d from u;\n"),
        ]
        for name, text in cases:
            with self.subTest(name):
                path = self.write("case.sql", text)
                r = run("--diff", path)
                self.assertEqual(r.returncode, 1, r.stderr)
                after = formatted(text)
                # The same diff as difflib's, line for line.
                expected = difflib.unified_diff(
                    text.decode().splitlines(True), after.decode().splitlines(True),
                    path, path + " (formatted)", lineterm="\n", n=3)
                lines = r.stdout.decode().splitlines(True)
                ours = [l for l in lines if not l.startswith("\\")]
                theirs = [l if l.endswith("\n") else l + "\n" for l in expected]
                self.assertEqual(ours, theirs)
                # And patch(1) makes the formatted file of it.
                subprocess.run(["patch", "-s", "-p0", path], input=r.stdout, check=True,
                               cwd=self.dir, capture_output=True)
                self.assertEqual(self.read("case.sql"), after)

    def test_exit_status_and_colour(self):
        done = self.write("done.sql", formatted(MESSY))
        messy = self.write("messy.sql", MESSY)
        r = run("--diff", done)
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        r = run("--diff", done, messy)
        self.assertEqual(r.returncode, 1)
        self.assertNotIn(b"\x1b[", r.stdout)
        self.assertIn(b"--- " + messy.encode(), r.stdout)
        # On a terminal, in colour.
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(BIN, [BIN, "--diff", messy])
        out = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        self.assertIn(b"\x1b[31m-select a,b from t;", out)
        self.assertIn(b"\x1b[32m+", out)

    def test_usage_errors(self):
        messy = self.write("messy.sql", MESSY)
        for args in (["--diff", "-i", messy], ["--diff", "--check", messy],
                     ["--diff", "-o", "x", messy], ["--diff", "--lines", messy]):
            with self.subTest(args):
                r = run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"--diff", r.stderr)
        r = run("--diff", os.path.join(self.dir, "missing.sql"))
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"missing.sql", r.stderr)


class FolderTest(Folder):
    def make_tree(self):
        for name in ["sql/a.sql", "sql/sub/c.sql", "sql/sub/d.sql", "sql/sub/deep/e.sql",
                     "sql/gen/g.sql", "sql/build/x/b.sql", "sql/notes.txt", "sql/z.SQL.bak"]:
            self.write(name, MESSY)
        self.write("sql/.orvaltignore",
                   "# generated\ngen/\n/sub/*.sql\n!d.sql\n**/x/*.sql\n")
        self.write("sql/sub/deep/.orvaltignore", "e.sql\n")

    def test_check_lists_the_walk_in_order(self):
        self.make_tree()
        r = run("--check", "sql", cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        listed = [l.split(":")[0] for l in r.stderr.decode().splitlines() if l.endswith(": would be reformatted")]
        self.assertEqual(listed, ["sql/a.sql", "sql/sub/d.sql"])

    def test_in_place_and_diff_walk_too(self):
        self.make_tree()
        self.write("one.sql", MESSY)
        r = run("--diff", "one.sql", "sql", cwd=self.dir)
        names = [l[4:] for l in r.stdout.decode().splitlines() if l.startswith("--- ")]
        self.assertEqual(names, ["one.sql", "sql/a.sql", "sql/sub/d.sql"])
        r = run("-i", "sql", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name, changed in [("sql/a.sql", True), ("sql/sub/d.sql", True), ("sql/sub/c.sql", False),
                              ("sql/gen/g.sql", False), ("sql/sub/deep/e.sql", False),
                              ("sql/build/x/b.sql", False)]:
            with self.subTest(name):
                self.assertEqual(self.read(name), formatted(MESSY) if changed else MESSY)
        self.assertEqual(run("--check", "sql", cwd=self.dir).returncode, 0)

    def test_folder_only_where_files_are_rewritten_or_looked_at(self):
        self.make_tree()
        # Formatting to standard output takes files, not folders.
        r = run("sql", cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertIn(b"sql", r.stderr)
        # An empty folder is nothing to do.
        os.makedirs(os.path.join(self.dir, "empty"))
        self.assertEqual(run("--check", "empty", cwd=self.dir).returncode, 0)


class ManyFilesTest(Folder):
    """-i over many files at once: one pool formats them side by side."""

    def test_many_files_in_order(self):
        names = []
        for i in range(400):
            text = MESSY if i % 3 else formatted(MESSY)
            if i % 50 == 7:
                text = b"BEGIN;\n"  # the classic layout refuses it: a report
            names.append(self.write("many/f%03d.sql" % i, text))
        os.mkfifo(os.path.join(self.dir, "many", "pipe.sql"))
        fifo = os.path.join(self.dir, "many", "pipe.sql")
        args = ["-i", "--reports", "--layout", "classic", "--whole", *names[:200], fifo, *names[200:]]
        r = run(*args)
        # The pipe cannot be replaced: reported, the others are formatted.
        self.assertEqual(r.returncode, 2, r.stderr)
        lines = r.stderr.decode().splitlines()
        self.assertIn("orvalt: %s: not a regular file; cannot be replaced" % fifo, lines)
        refused = [l.split(":")[0] for l in lines if "unknown token" in l]
        self.assertEqual(refused, [n for i, n in enumerate(names) if i % 50 == 7])
        messy_classic = formatted(MESSY, "--layout", "classic", "--whole")
        for i, n in enumerate(names):
            with open(n, "rb") as f:
                text = f.read()
            if i % 50 == 7:
                self.assertEqual(text, b"BEGIN;\n")
            elif i % 3:
                self.assertEqual(text, messy_classic, n)
        # Files the layout leaves as they were are not written at all (the
        # modern layout, which a second pass leaves as it was).
        self.assertEqual(run("-i", *names).returncode, 0)
        stamps = {n: os.stat(n).st_mtime_ns for n in names}
        r = run("-i", *names)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({n: os.stat(n).st_mtime_ns for n in names}, stamps)
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "many")))[-1], "pipe.sql")


class ProjectFileTest(Folder):
    WIDE = b"select alpha, beta, gamma from t where alpha = 1 and beta = 2;\n"

    def test_settings_and_command_line(self):
        self.write("p/.orvalt.toml", 'width = 30\nline-end = "crlf"\n')
        self.write("p/deep/er/q.sql", self.WIDE)
        self.write("other/r.sql", self.WIDE)
        self.write("m/.orvalt.toml", 'dialect = "mysql"\nlayout = "modern"\n')
        self.write("m/s.sql", b"select a,b from t where x = 'it\\'s';\n")
        cases = [
            ("found from a folder two above", ["p/deep/er/q.sql"],
             formatted(self.WIDE, "--width", "30", "--crlf")),
            ("the command line wins", ["--width", "100", "--lf", "p/deep/er/q.sql"],
             formatted(self.WIDE, "--width", "100", "--lf")),
            ("no project file above", ["other/r.sql"], formatted(self.WIDE)),
            ("two projects in one run, in order", ["p/deep/er/q.sql", "other/r.sql"],
             formatted(self.WIDE, "--width", "30", "--crlf") + formatted(self.WIDE)),
            ("a dialect", ["m/s.sql"],
             formatted(b"select a,b from t where x = 'it\\'s';\n", "--dialect", "mysql")),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (0, expected), r.stderr)
        # -i and --check read it as well.
        self.assertEqual(run("-i", "p/deep/er/q.sql", cwd=self.dir).returncode, 0)
        self.assertEqual(self.read("p/deep/er/q.sql"), formatted(self.WIDE, "--width", "30", "--crlf"))
        self.assertEqual(run("--check", "p", cwd=self.dir).returncode, 0)

    def test_errors_name_file_line_and_key(self):
        cases = [
            ("unknown key", '# ours\nlayout = "modern"\nwdth = 3\n', ":3:", "wdth"),
            ("bad width", "width = 0\n", ":1:", "width"),
            ("width as a string", 'width = "80"\n', ":1:", "width"),
            ("bad layout", 'layout = "fancy"\n', ":1:", "layout"),
            ("bad dialect", '\ndialect = "oracle"\n', ":2:", "dialect"),
            ("bad line end", 'line-end = "cr"\n', ":1:", "line-end"),
            ("not TOML", "width = [3\n", ":1:", ""),
        ]
        self.write("t.sql", self.WIDE)
        for name, text, line, key in cases:
            with self.subTest(name):
                toml = self.write(".orvalt.toml", text)
                r = run("t.sql", cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                message = r.stderr.decode()
                self.assertIn(toml + line, message)
                self.assertIn(key, message)


if __name__ == "__main__":
    unittest.main()
