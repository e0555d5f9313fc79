#!/usr/bin/env python3
"""Drives orvalt digest: statements one a line, server logs in both formats,
the report as text and as JSON, sorting, usage, and memory that stays with
the number of shapes.

Environment: ORVALT_BIN (the binary); ORVALT_SANITIZED set in a sanitized
tree (peak memory means nothing there).
"""

import json
import os
import re
import subprocess
import tempfile
import threading
import unittest

BIN = os.environ.get("ORVALT_BIN", "orvalt")


def digest(args, stdin=b""):
    p = subprocess.run([BIN, "digest", *args], input=stdin, capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def groups(args, stdin=b""):
    rc, out, err = digest(["--json", *args], stdin)
    assert rc == 0, err
    return [json.loads(line) for line in out.splitlines()]


LINES = (b"select * from orders where id = 1\n"
         b"SELECT * FROM orders WHERE id = 42;\r\n"
         b"\n"
         b"   \n"
         b"select * from orders where id in (1,2,3)\n"
         b"/* app */ select * from orders where id = 9 -- last\n"
         b"select * from orders where id in (7)\n"
         b"insert into audit (who) values ('ann'), ('bob')\n")

# A server log in the stderr format: two sessions interleaved, a statement
# over several lines, durations of statements logged before (and of one that
# log_statement did not log), parse and bind steps, a run-time error of a
# logged statement and a syntax error that was never logged.
STDERR_LOG = """\
2026-12-23 14:47:04.100 UTC [101] LOG:  database system is ready to accept connections
2026-12-23 14:47:04.200 UTC [201] LOG:  statement: select * from t where id = 1
2026-12-23 14:47:04.201 UTC [202] LOG:  statement: SELECT a,
\t  b FROM t
\tWHERE x = 'multi
\tline'
2026-12-23 14:47:04.202 UTC [201] LOG:  duration: 1.500 ms
2026-12-23 14:47:04.203 UTC [202] LOG:  duration: 4.000 ms
2026-12-23 14:47:04.300 UTC [201] LOG:  statement: select * from t where id = 2
2026-12-23 14:47:04.301 UTC [201] LOG:  duration: 0.500 ms
2026-12-23 14:47:04.400 UTC [202] LOG:  duration: 2.250 ms  statement: select a, b from t where x = 'y'
2026-12-23 14:47:04.500 UTC [201] LOG:  duration: 0.010 ms  parse <unnamed>: select * from t where id = $1
2026-12-23 14:47:04.501 UTC [201] LOG:  duration: 0.020 ms  bind <unnamed>: select * from t where id = $1
2026-12-23 14:47:04.502 UTC [201] LOG:  execute <unnamed>: select * from t where id = $1
2026-12-23 14:47:04.503 UTC [201] DETAIL:  parameters: $1 = '5'
2026-12-23 14:47:04.504 UTC [201] LOG:  duration: 3.000 ms
2026-12-23 14:47:04.600 UTC [202] LOG:  statement: select 1/0 from t where id = 7
2026-12-23 14:47:04.601 UTC [202] ERROR:  division by zero
2026-12-23 14:47:04.601 UTC [202] STATEMENT:  select 1/0 from t where id = 7
2026-12-23 14:47:04.700 UTC [201] ERROR:  syntax error at or near "frm" at character 10
2026-12-23 14:47:04.700 UTC [201] STATEMENT:  select a frm t
2026-12-23 14:47:04.800 UTC [201] ERROR:  syntax error at or near "frm" at character 10
2026-12-23 14:47:04.800 UTC [201] STATEMENT:  select b frm t
2026-12-23 14:47:05.000 UTC [101] LOG:  checkpoint starting: time
"""


def jsonlog(text):
    """The same log as jsonlog writes it."""
    out = []
    for line in text.splitlines():
        if line.startswith("\t"):
            out[-1]["_text"] += "\n" + line[1:]
            continue
        m = re.match(r"(\S+ \S+ UTC) \[(\d+)\] (\w+):  (.*)", line)
        time, pid, tag, text_ = m.groups()
        if tag in ("STATEMENT", "DETAIL"):
            out[-1]["statement" if tag == "STATEMENT" else "detail"] = text_
            continue
        out.append({"timestamp": time, "pid": int(pid), "error_severity": tag, "_text": text_})
    lines = []
    for o in out:
        o["message"] = o.pop("_text")
        lines.append(json.dumps(o, ensure_ascii=False))
    return ("\n".join(lines) + "\n").encode()


class LinesTest(unittest.TestCase):
    def test_report(self):
        rc, out, err = digest([], LINES)
        self.assertEqual(rc, 0, err)
        self.assertEqual(err, "")
        self.assertTrue(out.startswith("-- 6 statements, 3 shapes by count\n\n"), out)
        _, one, _ = digest([], b"select 1\n")
        self.assertTrue(one.startswith("-- 1 statement, 1 shape by count\n\n"), one)
        heads = re.findall(r"^-- (\d+)\. ([0-9a-f]{16}): (\d+) statements? \((\S+)%\), "
                           r"first (\S+), last (\S+)$", out, re.M)
        self.assertEqual([(h[0], h[2], h[3], h[4], h[5]) for h in heads],
                         [("1", "3", "50.0", "<stdin>:1", "<stdin>:6"),
                          ("2", "2", "33.3", "<stdin>:5", "<stdin>:7"),
                          ("3", "1", "16.7", "<stdin>:8", "<stdin>:8")])
        # The shape laid out, then the first statement as it was.
        self.assertIn("select *\nfrom orders\nwhere id = $1;\n"
                      "-- for example (<stdin>:1):\n--   select * from orders where id = 1\n", out)
        self.assertIn("where id in ($1, ...);\n", out)
        self.assertIn("insert into audit (who)\nvalues ($1),\n       ...;\n", out)

    def test_controls_of_the_log_are_shown_visibly(self):
        # A statement's ESC sequence (a title change) and BEL reach the
        # report as text, in the shape and in the example alike.
        rc, out, err = digest([], b"select a from t -- \x1b]0;pwned\x07\n")
        self.assertEqual(rc, 0, err)
        self.assertNotIn("\x1b", out)
        self.assertNotIn("\x07", out)
        self.assertIn("^[]0;pwned^G", out)

    def test_files_and_names(self):
        with tempfile.TemporaryDirectory() as d:
            a, b = os.path.join(d, "a.sql"), os.path.join(d, "b.sql")
            with open(a, "wb") as f:
                f.write(b"select 1\nselect 2\n")
            with open(b, "wb") as f:
                f.write(b"select 3")  # no final line end
            [g] = groups([a, b])
            self.assertEqual((g["count"], g["first_at"], g["last_at"]), (3, a + ":1", b + ":1"))
            self.assertEqual(g["fingerprint"], "930a119d09f4476a")  # orvalt::fingerprint("select 1")

    def test_json_shape(self):
        gs = groups([], LINES)
        keys = ["fingerprint", "count", "share", "first_at", "last_at", "statement", "example"]
        for g in gs:
            self.assertEqual(list(g), keys)
            self.assertRegex(g["fingerprint"], r"^[0-9a-f]{16}$")
        self.assertAlmostEqual(sum(g["share"] for g in gs), 1.0, places=5)
        self.assertEqual([g["statement"] for g in gs],
                         ["select * from orders where id = $1",
                          "select * from orders where id in ($1, ...)",
                          "insert into audit (who) values ($1), ..."])
        self.assertEqual(gs[0]["example"], "select * from orders where id = 1")

    def test_sort_and_top(self):
        text = b"select b\nselect a\nselect a\nselect c\nselect c\nselect c\n"
        order = lambda args: [g["example"] for g in groups(args, text)]
        self.assertEqual(order([]), ["select c", "select a", "select b"])
        self.assertEqual(order(["--sort", "first"]), ["select b", "select a", "select c"])
        self.assertEqual(order(["--top", "2"]), ["select c", "select a"])
        # Without durations or errors every key ties: the order of appearance.
        self.assertEqual(order(["--sort", "errors"]), ["select b", "select a", "select c"])

    def test_parts(self):
        # A regular file of 8 MB or more is read in parts by any number of
        # threads: the same groups, counts and lines as a pipe of the same
        # lines, read in order, gives, whatever the parts cut
        # (long lines across a read, CR LF, blank lines, no final line end).
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "trail.sql")
            with open(path, "wb") as f:
                for i in range(120000):
                    k = i * 7919 % 301
                    if i % 1000 == 0:
                        f.write(b"select " + b", ".join(b"c%d" % c for c in range(k * 40)) + b"\n")
                    elif i % 97 == 0:
                        f.write(b"\r\n   \n")
                    else:
                        f.write(b"select a%d from t where id = %d and x in (%d, 2)\r\n" % (k, i, i))
                f.write(b"select last")
            self.assertGreater(os.path.getsize(path), 8 * 1024 * 1024)
            one = groups(["-j", "1", path])
            # Through a pipe the lines are read in order, in one piece.
            with open(path, "rb") as f:
                piped = groups([], f.read())
            for g in piped:
                for key in ("first_at", "last_at"):
                    g[key] = g[key].replace("<stdin>:", path + ":", 1)
            self.assertEqual(piped, one)
            self.assertEqual(groups(["-j", "7", path]), one)
            self.assertEqual(groups(["--jobs", "32", path]), one)
            self.assertEqual(digest(["-j", "3", path])[1], digest(["-j", "1", path])[1])
            self.assertEqual(one[-1]["example"], "select last")
            blank = sum(1 for i in range(120000) if i % 97 == 0 and i % 1000 != 0)
            self.assertEqual(sum(g["count"] for g in one), 120000 - blank + 1)

    def test_dialect(self):
        text = b"select a from t where b = \"x\"\nselect a from t where b = 'y'\n"
        self.assertEqual(len(groups([], text)), 2)
        self.assertEqual(len(groups(["--dialect", "mysql"], text)), 1)

    def test_width(self):
        text = b"select coalesce(aaaaaaaa, bbbbbbbb, 1) from t\n"
        self.assertIn("\nselect coalesce(aaaaaaaa, bbbbbbbb, $1)\nfrom t;\n", digest([], text)[1])
        self.assertIn("\nselect coalesce(aaaaaaaa,\n                bbbbbbbb,\n",
                      digest(["--width", "20"], text)[1])


class LogTest(unittest.TestCase):
    def check(self, gs):
        by = {g["statement"]: g for g in gs}
        self.assertEqual(len(gs), 5, [g["statement"] for g in gs])
        g = by["select * from t where id = $1"]
        # Two logged statements and one executed; the parse and bind steps
        # are not statements of their own.
        self.assertEqual((g["count"], g["timed"], g["errors"]), (3, 3, 0))
        self.assertEqual((g["total_ms"], g["max_ms"], g["mean_ms"]), (5.0, 3.0, 1.667))
        self.assertEqual((g["first_seen"], g["last_seen"]),
                         ("2026-12-23 14:47:04.200 UTC", "2026-12-23 14:47:04.502 UTC"))
        g = by["SELECT a, b FROM t WHERE x = $1"]
        self.assertEqual((g["count"], g["timed"], g["total_ms"], g["max_ms"]), (2, 2, 6.25, 4.0))
        self.assertEqual(g["example"], "SELECT a,\n  b FROM t\nWHERE x = 'multi\nline'")
        g = by["select $1/$2 from t where id = $3"]
        self.assertEqual((g["count"], g["timed"], g["errors"]), (1, 0, 1))
        g = by["select a frm t"]
        self.assertEqual((g["count"], g["errors"]), (1, 1))
        self.assertEqual(g["first_seen"], "2026-12-23 14:47:04.700 UTC")

    def test_stderr(self):
        gs = groups(["--pg-log"], STDERR_LOG.encode())
        self.check(gs)
        keys = ["fingerprint", "count", "share", "first_at", "last_at", "first_seen", "last_seen",
                "timed", "total_ms", "mean_ms", "max_ms", "errors", "statement", "example"]
        self.assertEqual(list(gs[0]), keys)

    def test_crlf_log(self):
        self.check(groups(["--pg-log"], STDERR_LOG.replace("\n", "\r\n").encode()))

    def test_jsonlog(self):
        js = groups(["--pg-log"], jsonlog(STDERR_LOG))
        self.check(js)
        plain = groups(["--pg-log"], STDERR_LOG.encode())
        strip = lambda gs: [{k: v for k, v in g.items() if not k.endswith("_at")} for g in gs]
        self.assertEqual(strip(js), strip(plain))

    def test_text_and_sort(self):
        rc, out, err = digest(["--pg-log", "--sort", "duration"], STDERR_LOG.encode())
        self.assertEqual(rc, 0, err)
        totals = re.findall(r"^--    duration: total ([0-9.]+) ms", out, re.M)
        self.assertEqual(totals, ["6.250", "5.000"])
        self.assertIn("--    duration: total 6.250 ms, mean 3.125 ms, max 4.000 ms; 0 errors\n", out)
        self.assertIn("--    no duration; 1 error\n", out)
        # A multi-line example stays on its lines, each in a comment.
        self.assertIn("--   SELECT a,\n--     b FROM t\n--   WHERE x = 'multi\n--   line'\n", out)
        errors = [g["statement"] for g in groups(["--pg-log", "--sort", "errors", "--top", "3"],
                                                 STDERR_LOG.encode())]
        self.assertEqual(errors, ["select $1/$2 from t where id = $3", "select a frm t",
                                  "select b frm t"])


class UsageTest(unittest.TestCase):
    def test_errors(self):
        cases = [
            (["--sort", "time"], "--sort takes count, duration, errors or first"),
            (["--top", "0"], "--top needs a whole number from 1 on"),
            (["--top", "x"], "--top needs a whole number from 1 on"),
            (["--width", "0"], "--width needs a whole number from 1 to 10000"),
            (["-j", "0"], "--jobs needs a whole number from 1 to 1024"),
            (["--dialect", "oracle"], "unknown dialect 'oracle'"),
            (["--frobnicate"], "unknown option '--frobnicate'"),
            (["--sort"], "needs a value"),
            (["/nonexistent/file"], "/nonexistent/file"),
        ]
        for args, message in cases:
            rc, out, err = digest(args)
            self.assertEqual(rc, 2, args)
            self.assertEqual(out, "", args)
            self.assertIn(message, err, args)

    def test_help(self):
        rc, out, _ = digest(["--help"])
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("Usage: orvalt digest [OPTIONS] [FILE...]\n"))
        for option in ("--pg-log", "--sort", "--top", "--json", "--dialect", "--width"):
            self.assertIn(option, out)

    def test_output_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "report.sql")
            rc, out, err = digest(["-o", path], LINES)
            self.assertEqual((rc, out), (0, ""))
            self.assertEqual(err, "orvalt: 6 statements, 3 shapes\n")
            with open(path) as f:
                self.assertTrue(f.read().startswith("-- 6 statements, 3 shapes"))


@unittest.skipIf(os.environ.get("ORVALT_SANITIZED"), "peak memory means nothing under ASan")
class MemoryTest(unittest.TestCase):
    def test_memory_follows_the_shapes(self):
        # 200 MB of statements of 50 shapes through a pipe: the tool keeps the
        # shapes, not the statements.
        shapes = [f"select a{k}, b from t{k} where id = {{}} and name in ({{}}, 'x')\n"
                  for k in range(50)]
        # GNU time measures this run alone (the getrusage of children keeps
        # the largest of all the earlier ones).
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", BIN, "digest", "--json"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def feed():
            block = "".join(s.format(i, i * 7) for i in range(2000) for s in shapes).encode()
            for _ in range(200 * 1024 * 1024 // len(block)):
                p.stdin.write(block)
            p.stdin.close()

        t = threading.Thread(target=feed)
        t.start()
        out = p.stdout.read()
        t.join()
        self.assertEqual(p.wait(), 0)
        self.assertEqual(len(out.splitlines()), 50)
        peak_kb = int(p.stderr.read().split()[-1])
        p.stderr.close()
        p.stdout.close()
        self.assertLess(peak_kb, 40 * 1024)

    def test_memory_of_a_file_read_in_parts(self):
        # 100 MB of 10,000 shapes in a file, read in about a hundred parts
        # on 4 threads: each thread keeps one table for all its parts, so
        # the peak follows the threads and the shapes, not the parts.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "trail.sql")
            block = "".join(f"select a{k}, b from t{k} where id = {k * 7}\n"
                            for k in range(10000)).encode()
            with open(path, "wb") as f:
                for _ in range(100 * 1024 * 1024 // len(block)):
                    f.write(block)
            p = subprocess.run(["/usr/bin/time", "-f", "%M", BIN, "digest", "--json", "-j", "4",
                                path], capture_output=True, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(len(p.stdout.splitlines()), 10000)
            self.assertLess(int(p.stderr.split()[-1]), 40 * 1024)


if __name__ == "__main__":
    unittest.main()
