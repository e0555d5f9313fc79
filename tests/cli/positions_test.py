#!/usr/bin/env python3
"""Drives orvalt's error positions: --at, --at-byte and --pg-log.

Environment as for cli_test.py (ORVALT_BIN). Run one group:
positions_test.py AtTest
"""

import json
import os
import re
import subprocess
import sys
import unittest

import cli_test
from cli_test import BIN, CLASSIC, TempDirTest, run


AT_12 = (b"select a,\n"
         b"       b frm t \n"
         b"         ^\n"
         b"where x=1\n\n")


# The same in the modern layout, the default.
AT_12_MODERN = AT_12.replace(b" \n", b"\n")


def message(position, line, column, name=b"<stdin>:1"):
    return (name + b": position %d is at line %d, column %d of the formatted statement\n"
            % (position, line, column))


class AtTest(TempDirTest):
    def test_marker_and_message(self):
        # (statement, options, stdout, exit status, stderr)
        cases = [
            ("the help's example", b"select a,b frm t where x=1\n", ["--at", "12"],
             AT_12, 0, message(12, 2, 10)),
            ("bytes from 0", b"select a,b frm t where x=1\n", ["--at-byte", "11"],
             AT_12, 0, message(11, 2, 10)),
            ("multibyte characters count once, bytes each",
             "select 'é' || b from t\n".encode(), ["--at", "15"],
             "select 'é' || b \n              ^\nfrom t\n\n".encode(), 0, message(15, 1, 15)),
            ("the same by byte", "select 'é' || b from t\n".encode(), ["--at-byte", "15"],
             "select 'é' || b \n              ^\nfrom t\n\n".encode(), 0, message(15, 1, 16)),
            ("wide characters take two columns",
             "select '日本' || b from t\n".encode(), ["--at", "15"],
             "select '日本' || b \n                ^\nfrom t\n\n".encode(), 0, message(15, 1, 15)),
            ("combining marks none", "select 'e\u0301' || b from t\n".encode(), ["--at", "15"],
             "select 'e\u0301' || b \n             ^\nfrom t\n\n".encode(), 0,
             message(15, 1, 15)),
            # Widths from utf8proc's tables: a wide emoji of a later Unicode
            # version and a Thai vowel mark that combines.
            ("a wide emoji takes two columns",
             "select '\U0001FA70' || b from t\n".encode(), ["--at", "15"],
             "select '\U0001FA70' || b \n               ^\nfrom t\n\n".encode(), 0,
             message(15, 1, 15)),
            ("a Thai combining vowel none",
             "select '\u0e01\u0e31' || b from t\n".encode(), ["--at", "16"],
             "select '\u0e01\u0e31' || b \n              ^\nfrom t\n\n".encode(), 0,
             message(16, 1, 16)),
            ("a TAB before the character stays a TAB",
             b"select a from t where x\t= 1 and y=2\n", ["--at", "25"],
             b"select a \nfrom t \nwhere x\t= 1 \n       \t^\n      and y=2\n\n", 0,
             message(25, 3, 9)),
            ("on the first character", b"select a from t\n", ["--at", "1"],
             b"select a \n^\nfrom t\n\n", 0, message(1, 1, 1)),
            ("just past the end: PostgreSQL's end of input",
             b"select a from t where (a = 1\n", ["--at", "29"],
             b"select a \nfrom t \nwhere (a = 1\n            ^\n\n", 0, message(29, 3, 13)),
            ("a refused statement is shown as it was",
             b"selec a from t\n", ["--at", "7"], b"selec a from t\n      ^\n\n", 1,
             b"<stdin>:1: The string starts with unknown token.\n"
             b"<stdin>:1: Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\n"
             + message(7, 1, 7)),
            ("quiet: no reports, but the position is named", b"selec a from t\n",
             ["-q", "--at", "7"], b"selec a from t\n      ^\n\n", 1, message(7, 1, 7)),
            ("the one line among empty ones", b"\n\r\nselect a from t\r\n\n",
             ["--at", "8"], b"select a \n       ^\nfrom t\n\n", 0,
             message(8, 1, 8, b"<stdin>:3")),
            ("whole: the statement's CR LF counts, as the server counts it",
             b"select a,\r\nb frm t", ["--whole", "--at", "14"],
             b"select a,\n        b frm t\n          ^\n\n", 0, message(14, 2, 11)),
            ("CR LF line ends", b"select a,b frm t where x=1\n", ["--crlf", "--at", "12"],
             AT_12.replace(b"\n", b"\r\n"), 0, message(12, 2, 10)),
        ]
        for name, data, args, out, status, err in cases:
            with self.subTest(name):
                self.assertEqual(run([*CLASSIC, *args], data), (status, out, err))

    def test_modern_layout(self):
        # (statement, options, stdout, exit status, stderr)
        cases = [
            ("the help's example", b"select a,b frm t where x=1\n", ["--at", "12"],
             AT_12_MODERN, 0, message(12, 2, 10)),
            ("in the second statement of the input", b"select 1;\nselect a,b frm t\n",
             ["--at", "20"], b"select 1;\nselect a,\n       b frm t\n       ^\n\n", 0,
             message(20, 3, 8)),
            ("a CR LF input gets CR LF", b"select a,b frm t where x=1\r\n", ["--at-byte", "11"],
             AT_12_MODERN.replace(b"\n", b"\r\n"), 0, message(11, 2, 10)),
            ("a kind passed through unchanged is no error", b"alter table t frm x\n",
             ["--at", "15"], b"alter table t frm x\n              ^\n\n", 0,
             message(15, 1, 15)),
            ("--lines: the one line among empty ones, after the input's line ends",
             b"\r\n\nselect a from t\r\n\n", ["--lines", "--at", "8"],
             b"select a\r\n       ^\r\nfrom t\r\n\r\n", 0, message(8, 1, 8, b"<stdin>:3")),
        ]
        for name, data, args, out, status, err in cases:
            with self.subTest(name):
                self.assertEqual(run(args, data), (status, out, err))
        one = self.write("one.sql", b"select a from t\n")
        rc, out, err = run(["--at", "1", one, one])
        self.assertEqual((rc, out), (2, b""))
        self.assertTrue(err.endswith(b"--at and --at-byte take one input: one FILE or standard "
                                     b"input, or a single line of it with --lines\n"), err)

    def test_position_cut_off_at_the_capacity(self):
        rc, out, err = run([*CLASSIC, "--capacity", "24", "--at", "14"], b"select a,b,c from t\n")
        self.assertEqual(rc, 1)
        self.assertNotIn(b"^", out)
        self.assertTrue(err.endswith(b"<stdin>:1: position 14 is in the part of the statement "
                                     b"that was cut off at the capacity\n"), err)
        # What survives the cut is still marked.
        rc, out, err = run([*CLASSIC, "--capacity", "24", "--at", "10"], b"select a,b,c from t\n")
        self.assertEqual(rc, 1)
        self.assertIn(b"       b,\n       ^\n", out)

    def test_one_statement_and_a_position_in_it(self):
        two = self.write("two.sql", b"select a from t\nselect b from u\n")
        one = self.write("one.sql", b"select a from t\n")
        cases = [
            ("outside: characters", ["--at", "17"], b"select a from t\n",
             b"<stdin>:1: position 17 is outside the statement, which has 15 characters "
             b"(counted from 1)\n"),
            ("outside: bytes", ["--at-byte", "16"], "select 'é'\n".encode(),
             b"<stdin>:1: position 16 is outside the statement, which has 11 bytes "
             b"(counted from 0)\n"),
            ("two lines", ["--at", "1", two], b"",
             two.encode() + b":2: a second statement; --at and --at-byte take one statement: "
             b"a single line, or one FILE with --whole\n"),
            ("whole, two files", ["--whole", "--at", "1", one, one], b"",
             b"--at and --at-byte take one statement: a single line, or one FILE with "
             b"--whole\n"),
            ("nothing", ["--at", "1"], b"\n\n", b"no statement in the input\n"),
        ]
        for name, args, data, err in cases:
            with self.subTest(name):
                rc, out, got = run([*CLASSIC, *args], data)
                self.assertEqual((rc, out), (2, b""))
                self.assertTrue(got.endswith(err), got)

    def test_usage_errors(self):
        for args in (["--at", "0"], ["--at", "-3"], ["--at-byte", "-1"], ["--at", "x"],
                     ["--at"], ["--at", "1", "--at-byte", "2"], ["--pg-log"],
                     ["--pg-log", "x.log", "--at", "3"], ["--at", "3", "-i", "x.sql"],
                     ["--at-byte", "3", "--check"], ["--pg-log", "x.log", "--check"],
                     ["--pg-log", "x.log", "--in-place"]):
            with self.subTest(args=args):
                rc, out, err = run([*CLASSIC, *args], b"select a from t\n")
                self.assertEqual((rc, out), (2, b""))
                self.assertIn(b"--help", err)

    def test_dialect_and_literal_line_ends(self):
        # --dialect decides what is protected, for --at as for formatting;
        # a literal's own CR LF stays and counts as the characters it is.
        for args, stmt, expected, msg in (
                (["--at", "16", "--dialect", "mysql"], b"select `a, b`, c frm t\n",
                 b"select `a, b`,\n        c frm t\n        ^\n\n", message(16, 2, 9)),
                (["--at", "16"], b"select `a, b`, c frm t\n",
                 b"select `a,\n        b`,\n        c frm t\n        ^\n\n", message(16, 3, 9)),
                (["--at", "32", "--whole", "--capacity", "4095"],
                 b"select a from t where x='1\r\n2' frm u",
                 b"select a \nfrom t \nwhere x='1\r\n2' frm u\n   ^\n\n", message(32, 4, 4))):
            with self.subTest(args=args, stmt=stmt):
                self.assertEqual(run([*CLASSIC, *args], stmt), (0, expected, msg))

    def test_output_file(self):
        dst = os.path.join(self.dir, "out.txt")
        rc, out, err = run([*CLASSIC, "-o", dst, "--at=12"], b"select a,b frm t where x=1\n")
        self.assertEqual((rc, out, err), (0, b"", message(12, 2, 10)))
        self.assertEqual(self.read(dst), AT_12)

    def test_help_example_is_true(self):
        _, usage, _ = run(["--help"])
        lines = usage.split(b"\n")
        at = next(i for i, l in enumerate(lines) if b"| orvalt --at " in l)
        command = lines[at][2:].decode()
        statement = command.split("'")[1].encode() + b"\n"
        position = command.split("--at ")[1]
        shown = []
        for line in lines[at + 1:]:
            if line and not line.startswith(b"  "):
                break
            shown.append(line[2:])
        rc, out, err = run(["--at", position], statement)
        self.assertEqual(b"\n".join(shown).rstrip(b"\n"), (out + err).rstrip(b"\n"))


def stderr_log(entries):
    """A log in the default stderr format: each entry is (prefix, tag, text)."""
    return b"".join(p + t + b":  " + x.replace(b"\n", b"\n\t") + b"\n" for p, t, x in entries)


MARKER = re.compile(rb"^[ \t]*\^$")


def entry(heading, *blocks):
    """What --pg-log shows for one entry: the heading's first line at column
    0, then each line marked as the rest of the entry: "\\t: " for the
    message's other lines, "\\t| " for a line of a statement, "\\t  " for the
    marker, "\\t" between two statements; an empty line after it. Each block
    is a statement as --at shows it."""
    first, *more = heading.split(b"\n")
    out = first + b"\n" + b"".join(b"\t: " + line + b"\n" for line in more)
    shown = [b"".join((b"\t  " if MARKER.match(line) else b"\t| ") + line + b"\n"
                      for line in block.rstrip(b"\n").split(b"\n")) for block in blocks]
    return out + b"\t\n".join(shown) + b"\n"


P1 = b"2026-12-23 14:47:05.001 UTC [124] "
P2 = b"2026-12-23 14:47:06.250 UTC [125] "

# What the server writes for three errors, in stderr format and as jsonlog.
LOGGED = [
    {"time": "2026-12-23 14:47:05.001 UTC", "message": 'syntax error at or near "frm"',
     "statement": "select a,b frm t where x=1", "cursor_position": 12},
    {"time": "2026-12-23 14:47:06.250 UTC", "message": 'column "ü" does not exist',
     "detail": "There is no such column.", "hint": "Perhaps you meant \"u\".",
     "statement": "select 'Grüße',\n\tü from t where x=1", "cursor_position": 18},
    {"time": "2026-12-23 14:47:07.500 UTC", "message": "division by zero",
     "statement": "select 1/0 from t where a=1"},
]

EXPECTED = (
    entry(b'2026-12-23 14:47:05.001 UTC ERROR:  syntax error at or near "frm" at character 12',
          AT_12) +
    entry('2026-12-23 14:47:06.250 UTC ERROR:  column "ü" does not exist at character 18'.encode(),
          "select 'Grüße',\n"
          "        ü \n"
          "        ^\n"
          "from t \n"
          "where x=1".encode()) +
    entry(b"2026-12-23 14:47:07.500 UTC ERROR:  division by zero",
          b"select 1/0 \n"
          b"from t \n"
          b"where a=1"))
# The modern layout: no space ends a line; the statement's own line break
# (logged as LF TAB) is laid out as the layout's.
EXPECTED_MODERN = (
    entry(b'2026-12-23 14:47:05.001 UTC ERROR:  syntax error at or near "frm" at character 12',
          AT_12_MODERN) +
    entry('2026-12-23 14:47:06.250 UTC ERROR:  column "ü" does not exist at character 18'.encode(),
          "select 'Grüße',\n"
          "       ü\n"
          "       ^\n"
          "from t\n"
          "where x=1".encode()) +
    entry(b"2026-12-23 14:47:07.500 UTC ERROR:  division by zero",
          b"select 1/0\n"
          b"from t\n"
          b"where a=1"))


def as_stderr(entries, prefix=b" [124] "):
    out = []
    for e in entries:
        p = e["time"].encode() + prefix
        message = e["message"]
        if "cursor_position" in e:
            message += " at character %d" % e["cursor_position"]
        out.append((p, b"ERROR", message.encode()))
        for key, tag in (("detail", b"DETAIL"), ("hint", b"HINT")):
            if key in e:
                out.append((p, tag, e[key].encode()))
        out.append((p, b"STATEMENT", e["statement"].encode()))
    return stderr_log(out)


def as_jsonlog(entries):
    lines = []
    for e in entries:
        record = {"timestamp": e["time"], "user": "u", "dbname": "d", "pid": 124,
                  "error_severity": "ERROR", "state_code": "42601", "message": e["message"]}
        for key in ("detail", "hint", "statement", "cursor_position"):
            if key in e:
                record[key] = e[key]
        record["backend_type"] = "client backend"
        lines.append(json.dumps(record, ensure_ascii=True).encode())
    return b"\n".join(lines) + b"\n"


class PgLogTest(TempDirTest):
    def test_both_formats(self):
        noise = stderr_log([(P1, b"LOG", b"database system is ready to accept connections"),
                            (P1, b"LOG", b"statement: select 1"),
                            (P1, b"WARNING", b"there is no transaction in progress"),
                            (P1, b"ERROR", b"relation \"t\" does not exist at character 15")])
        stderr_format = noise + as_stderr(LOGGED) + b"waiting for server to shut down\n"
        json_format = (b'{"timestamp":"x","error_severity":"LOG","message":"ready"}\n'
                       + as_jsonlog(LOGGED) + b"not json\n")
        for name, log in (("stderr", stderr_format), ("jsonlog", json_format),
                          ("both in one file", json_format + stderr_format),
                          ("CR LF line ends of a server on Windows",
                           stderr_format.replace(b"\n", b"\r\n"))):
            for layout, expected in ((CLASSIC, EXPECTED), ([], EXPECTED_MODERN)):
                with self.subTest(name, layout=layout):
                    path = self.write("server.log", log)
                    rc, out, err = run([*layout, "--pg-log", path])
                    expected *= 2 if name == "both in one file" else 1
                    self.assertEqual((rc, out, err), (0, expected, b""))

    def test_prefixes_and_the_time(self):
        cases = [
            ("%t [%p]: user=%u,db=%d", b" [124]: user=app,db=shop "),
            ("%m and more", b" pid=7 app=psql "),
        ]
        for name, prefix in cases:
            with self.subTest(name):
                path = self.write("server.log", as_stderr(LOGGED[:1], prefix))
                rc, out, _ = run([*CLASSIC, "--pg-log", path])
                self.assertEqual(out, EXPECTED[:len(out)])
        # No time in the prefix: the prefix stands for it.
        path = self.write("server.log", stderr_log([
            (b"[124] app ", b"ERROR", b"syntax error at or near \"frm\" at character 12"),
            (b"[124] app ", b"STATEMENT", b"select a,b frm t where x=1")]))
        rc, out, _ = run([*CLASSIC, "--pg-log", path])
        self.assertTrue(out.startswith(b'[124] app ERROR:  syntax error at or near "frm" '
                                       b'at character 12\n\t| select a,\n'), out)

    def test_error_in_a_query_the_statement_ran(self):
        statement = "do $$ begin execute 'selec 1'; end $$"
        stderr_format = stderr_log([
            (P1, b"ERROR", b'syntax error at or near "selec" at character 1'),
            (P1, b"QUERY", b"selec 1"),
            (P1, b"CONTEXT", b"PL/pgSQL function inline_code_block line 1 at EXECUTE"),
            (P1, b"STATEMENT", statement.encode())])
        json_format = json.dumps({
            "timestamp": "2026-12-23 14:47:05.001 UTC", "error_severity": "ERROR",
            "message": 'syntax error at or near "selec"', "internal_query": "selec 1",
            "internal_position": 1, "statement": statement}).encode() + b"\n"
        expected = entry(b'2026-12-23 14:47:05.001 UTC ERROR:  syntax error at or near "selec" '
                         b'at character 1', b"selec 1\n^", statement.encode())
        for log in (stderr_format, json_format):
            path = self.write("server.log", log)
            self.assertEqual(run([*CLASSIC, "--pg-log", path]), (0, expected, b""))

    def test_json_escapes(self):
        # An emoji outside the BMP is one character to the server, and two
        # \u escapes in the log.
        record = {"timestamp": "T", "error_severity": "ERROR", "message": 'near "frm"',
                  "statement": "select '\U0001F600\"\\' as x,b frm t", "cursor_position": 21}
        path = self.write("server.json", json.dumps(record).encode() + b"\n")
        rc, out, err = run([*CLASSIC, "--pg-log", path])
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out, entry(b'T ERROR:  near "frm" at character 21',
                                    "select '\U0001F600\"\\' as x,\n"
                                    "       b frm t\n"
                                    "         ^".encode()))

    def test_jsonlog_reads_as_the_stderr_format(self):
        # (what, the statement as jsonlog escapes it, its bytes as the
        # stderr format holds them): lines the JSON library refuses among
        # them, and lines longer than one read of the log.
        long = b"x, " * 100000 + b"y from t"
        cases = [
            ("a surrogate pair", b"select \\ud83d\\ude00 x from t", "select \U0001F600 x from t".encode()),
            ("a lone high surrogate", b"select \\ud800 x from t", b"select \xed\xa0\x80 x from t"),
            ("a lone low surrogate", b"select \\udc00 x from t", b"select \xed\xb0\x80 x from t"),
            ("a lone high one before an escape", b"select \\ud800\\u0041 x from t",
             b"select \xed\xa0\x80A x from t"),
            ("a lone high one before a pair", b"select \\ud800\\ud83d\\ude00 x from t",
             b"select \xed\xa0\x80" + "\U0001F600".encode() + b" x from t"),
            ("bytes of another encoding", b"select 'Gr\xfc\xdfe' x from t", b"select 'Gr\xfc\xdfe' x from t"),
            ("an unescaped control character", b"select\x01a from t", b"select\x01a from t"),
            ("longer than a read", b"select " + long, b"select " + long),
            ("as long, another encoding", b"select \xe9" + long, b"select \xe9" + long),
        ]
        for what, escaped, raw in cases:
            with self.subTest(what):
                json_format = (b'{"timestamp":"T","error_severity":"ERROR","message":"caf\xe9",'
                               b'"statement":"' + escaped + b'","cursor_position":3}\n')
                stderr_format = stderr_log([(b"T ", b"ERROR", b"caf\xe9 at character 3"),
                                            (b"T ", b"STATEMENT", raw)])
                shown = [run([*CLASSIC, "--pg-log", self.write("server.log", log)])
                         for log in (json_format, stderr_format)]
                self.assertEqual(shown[0], shown[1])
                self.assertEqual(shown[0][0], 0)
                self.assertTrue(shown[0][1].startswith(b"T ERROR:  caf\xe9 at character 3\n\t| select"))
        # A line cut short is no entry; the next one still is.
        whole = as_jsonlog(LOGGED[:1])
        path = self.write("server.log", whole[:-20] + b"\n" + whole)
        self.assertEqual(run([*CLASSIC, "--pg-log", path]), (0, EXPECTED[:len(entry(
            b'2026-12-23 14:47:05.001 UTC ERROR:  syntax error at or near "frm" at character 12',
            AT_12))], b""))

    def test_position_cut_off_at_the_capacity(self):
        record = dict(LOGGED[0], cursor_position=24)  # x, past what 28 bytes hold
        path = self.write("server.json", as_jsonlog([record]))
        rc, out, err = run([*CLASSIC, "--capacity", "28", "--pg-log", path])
        self.assertEqual(rc, 0)
        self.assertNotIn(b"^", out)
        self.assertEqual(err, path.encode() + b":1: position 24 is in the part of the statement "
                         b"that was cut off at the capacity\n")

    def test_errors_without_a_statement_and_fatal_ones(self):
        log = stderr_log([
            (P1, b"ERROR", b"canceling statement due to statement timeout"),
            (P1, b"LOG", b"could not receive data from client"),
            (P2, b"FATAL", b"terminating connection due to administrator command"),
            (P2, b"STATEMENT", b"select pg_sleep(10) from t"),
        ])
        path = self.write("server.log", log)
        rc, out, err = run([*CLASSIC, "--pg-log", path])
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out, entry(b"2026-12-23 14:47:06.250 UTC FATAL:  terminating connection "
                                    b"due to administrator command",
                                    b"select pg_sleep(10) \nfrom t"))

    def test_statement_longer_than_a_line_is_kept(self):
        # 5 MB on one STATEMENT line: past what is kept of one line.
        big = b"select " + b"x" * 5000000 + b" from t"
        path = self.write("server.log", stderr_log([(P1, b"ERROR", b"boom at character 3"),
                                                    (P1, b"STATEMENT", big)]))
        rc, out, err = run([*CLASSIC, "--pg-log", path])
        self.assertEqual(rc, 0)
        self.assertEqual(len(out.split(b"\n")[1]), len(b"\t| ") + 4 * 1024 * 1024 -
                         len(P1 + b"STATEMENT:  "))
        self.assertEqual(err, path.encode() + b":1: the statement is longer than 4194304 "
                         b"bytes; only its start is shown\n")

    def test_unreadable_log(self):
        missing = os.path.join(self.dir, "missing.log")
        rc, out, err = run([*CLASSIC, "--pg-log", missing])
        self.assertEqual((rc, out), (2, b""))
        self.assertEqual(err, f"orvalt: {missing}: No such file or directory\n".encode())


def generate_log(path, megabytes, noise=40):
    """A server log of three errors with their statements, one over two
    lines, then `noise` LOG lines, again and again; returns the number of
    errors."""
    block = as_stderr(LOGGED) + stderr_log(
        [(P1, b"LOG", b"duration: 0.%03d ms  statement: select a,b from t where x=%d" % (i, i))
         for i in range(noise)])
    count = megabytes * 1000000 // len(block) + 1
    with open(path, "wb") as f:
        for _ in range(count):
            f.write(block)
    return count * len(LOGGED)


class PgLogStreamTest(TempDirTest):
    """A big log runs in bounded memory (in the release tree: the
    sanitizers' own memory would be counted too)."""

    def test_memory_stays_bounded(self):
        path = os.path.join(self.dir, "big.log")
        errors = generate_log(path, 50)
        p = subprocess.Popen([BIN, *CLASSIC, "--pg-log", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        headings = 0
        tail = b""
        while True:
            chunk = p.stdout.read(1 << 20)
            if not chunk:
                break
            headings += (tail + chunk).count(b" UTC ERROR:  ") - tail.count(b" UTC ERROR:  ")
            tail = chunk[-64:]
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        p.stdout.close()
        p.stderr.close()
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertEqual(headings, errors)
        self.assertLess(usage.ru_maxrss, 100 * 1024)  # kilobytes

    def test_progress_bar_on_a_terminal(self):
        path = os.path.join(self.dir, "big.log")
        generate_log(path, 10, noise=0)  # mostly output, which the slow reader holds up
        rc, out, shown = cli_test.ProgressTest.run_on_terminal(self, [*CLASSIC, "--pg-log", path],
                                                      slow_reader=True)
        self.assertEqual(rc, 0)
        self.assertRegex(shown, rb"\[[#.]+\]")
        self.assertRegex(shown, rb"\d+% +\d+ statements/s")
        rc, out, shown = cli_test.ProgressTest.run_on_terminal(self, [*CLASSIC, "-q", "--pg-log", path])
        self.assertEqual((rc, shown), (0, b""))


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    print(f"{result.testsRun - failed - skipped} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed or not result.wasSuccessful() else 0)
