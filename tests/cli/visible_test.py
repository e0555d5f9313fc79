#!/usr/bin/env python3
"""What orvalt shows from logs and input files: terminal controls in them
(ESC, BEL, CR, DEL, C1) are written visibly, as ^[ ^G ^M ^? and \\x9b, on
standard error always, in --pg-log and --at listings, and in the formatted
text on a terminal (unless --raw); files and pipes get every byte.

Environment as for cli_test.py (ORVALT_BIN). Run one group:
visible_test.py ShownTest
"""

import json
import os
import re
import sys
import unittest

from cli_test import CLASSIC, TempDirTest, run, run_on_terminal

# Every byte a terminal acts on rather than shows: C0 but TAB and LF, DEL.
CONTROLS = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]")
HOSTILE = (b"select a,b from t where x = 1 -- \x1b]52;c;ZWNobyBwd25lZA==\x07"
           b"\x1b]0;pwned\x07\x1b[2J \xc2\x9b31m \x7f\n")
SHOWN = b"^[]52;c;ZWNobyBwd25lZA==^G^[]0;pwned^G^[[2J \\x9b31m ^?"


def c1_free(data: bytes) -> bool:
    """No C1 control, in UTF-8 or as a byte of its own."""
    text = data.decode("utf-8", errors="surrogateescape")
    return not any(0x80 <= ord(c) <= 0x9F or 0xDC80 <= ord(c) <= 0xDC9F for c in text)


def on_terminal(args, stdin_data=b""):
    """(exit status, what a terminal on standard output got, standard error)."""
    rc, err, shown = run_on_terminal(args, stdin_data, terminal="stdout")
    return rc, shown, err


class ShownTest(TempDirTest):
    def test_formatted_text_on_a_terminal_a_pipe_and_a_file(self):
        # (name, options, input, what a terminal shows of it)
        cases = [
            ("controls in UTF-8", [], HOSTILE, SHOWN),
            ("Windows-1252: a raw C1 byte is shown, a letter kept", [],
             b"select 'caf\xe9 \x9b2J' from t\n", b"'caf\xe9 \\x9b2J'"),
            ("a lone CR is shown", [], b"select a -- x\rb from t\n", b"-- x^M"),
            ("CR LF line ends stay line ends", ["--crlf"], b"select a,b from t where x=1\n",
             b"select a,\r\n"),
        ]
        for name, args, data, shown in cases:
            for layout in ([*args], [*CLASSIC, *args]):
                with self.subTest(name, layout=layout):
                    rc, piped, _ = run([*layout, "--whole"], data)
                    self.assertIn(rc, (0, 1))
                    rc, terminal, _ = on_terminal([*layout, "--whole"], data)
                    self.assertIn(shown, terminal)
                    self.assertIsNone(CONTROLS.search(terminal.replace(b"\r\n", b"\n")), terminal)
                    self.assertTrue(c1_free(terminal), terminal)
                    # Every byte is kept in a pipe, in a file, and with --raw.
                    self.assertEqual(b"".join(piped.split()), b"".join(data.split()))
                    self.assertEqual(on_terminal([*layout, "--whole", "--raw"], data)[1], piped)
                    out = os.path.join(self.dir, "out.sql")
                    on_terminal([*layout, "--whole", "-o", out], data)
                    self.assertEqual(self.read(out), piped)

    def test_file_names_and_reports_on_standard_error(self):
        evil = "evil\x1b]0;pwned\x07\x9b.sql"
        path = os.path.join(self.dir, evil)
        with open(path, "wb") as f:
            f.write(b"select a,b from t\nselec \x1b[2J x\n")
        shown = os.path.join(self.dir, "evil^[]0;pwned^G\\x9b.sql").encode()
        for args, said in [
            (["--check", path], shown + b":1: would be reformatted\n"),
            ([*CLASSIC, "--reports", path], shown + b":2: The string starts with unknown token.\n"),
            (["--at", "3", path], shown + b":1: position 3 is at line 1, column 3"),
            ([path + "-missing"], shown[:-len(".sql")] + b".sql-missing: No such file"),
        ]:
            with self.subTest(args=args):
                rc, out, err = run(args)
                self.assertIn(said, err)
                self.assertIsNone(CONTROLS.search(err), err)
                self.assertTrue(c1_free(err), err)

    def test_at_shows_the_statement_and_marks_under_what_is_shown(self):
        for layout in ([], CLASSIC):
            with self.subTest(layout=layout):
                # "frm" after an ESC and a C1 CSI in a literal.
                statement = "select '\x1b[31m\u009b', b frm t\n"
                at = str(statement.index("frm") + 1)
                rc, out, err = run([*layout, "--at", at], statement.encode())
                self.assertEqual(rc, 0, err)
                lines = out.split(b"\n")
                marker = next(i for i, l in enumerate(lines) if l.strip() == b"^")
                line = lines[marker - 1]
                self.assertEqual(line[lines[marker].index(b"^"):].split()[0], b"frm", out)
                self.assertIn(b"'^[[31m\\x9b'", out)
                self.assertIsNone(CONTROLS.search(out), out)


def stderr_log(entries):
    """A log in the default stderr format: each entry is (tag, text), the
    text's own line breaks followed by the server's TAB."""
    prefix = b"2026-12-23 14:47:05.001 UTC [124] "
    return b"".join(prefix + t + b":  " + x.replace(b"\n", b"\n\t") + b"\n" for t, x in entries)


def jsonlog(**record):
    return json.dumps({"timestamp": "2026-12-23 14:47:05.001 UTC", "error_severity": "ERROR",
                       **record}, ensure_ascii=True).encode() + b"\n"


class PgLogShownTest(TempDirTest):
    def log(self, data):
        return self.write("server.log", data)

    def test_controls_in_the_log_are_shown(self):
        statement = HOSTILE.decode()
        for name, data in [
            ("stderr", stderr_log([(b"ERROR", b'syntax error at or near "\x1b" at character 3'),
                                   (b"STATEMENT", HOSTILE.rstrip(b"\n"))])),
            ("jsonlog", jsonlog(message="bad \u001b[2J\u009b", statement=statement,
                                cursor_position=3)),
        ]:
            for layout in ([], CLASSIC):
                with self.subTest(name, layout=layout):
                    rc, out, err = run([*layout, "--pg-log", self.log(data)])
                    self.assertEqual((rc, err), (0, b""))
                    self.assertIn(SHOWN, out)
                    self.assertIsNone(CONTROLS.search(out), out)
                    self.assertTrue(c1_free(out), out)

    def test_no_text_of_an_entry_looks_like_another_entry(self):
        forged = ("boom\n2026-12-25 06:00:00.000 UTC ERROR:  forged message\n"
                  "select secret\n       ^")
        cases = [
            ("a message over several lines (stderr)",
             stderr_log([(b"ERROR", forged.encode()), (b"STATEMENT", b"select 1 from t")])),
            ("the same as jsonlog", jsonlog(message=forged, statement="select 1 from t")),
            ("a lone CR ends a comment in the statement",
             stderr_log([(b"ERROR", b"boom"),
                         (b"STATEMENT", b"select 1 -- x\r2026-12-25 06:00:00.000 UTC ERROR:  "
                                        b"forged\rselect secret")])),
        ]
        for name, data in cases:
            for layout in ([], CLASSIC):
                with self.subTest(name, layout=layout):
                    rc, out, err = run([*layout, "--pg-log", self.log(data)])
                    self.assertEqual((rc, err), (0, b""))
                    lines = out.split(b"\n")
                    # One entry: one line at column 0, then only marked lines.
                    self.assertEqual([l for l in lines if l and not l.startswith(b"\t")],
                                     [b"2026-12-23 14:47:05.001 UTC ERROR:  boom"], out)
                    self.assertTrue(all(l.startswith((b"\t: ", b"\t| ", b"\t  ")) or l == b""
                                        for l in lines[1:]), out)
                    for l in lines:
                        if b"forged message" in l or b"select secret" in l and b"\r" not in l:
                            self.assertTrue(l.startswith((b"\t: ", b"\t| ")), l)

    def test_a_nul_in_a_jsonlog_statement_is_shown_with_what_follows(self):
        data = jsonlog(message="boom", statement="select a\u0000 from t where b = 1")
        for layout in ([], CLASSIC):
            with self.subTest(layout=layout):
                rc, out, err = run([*layout, "--pg-log", self.log(data)])
                self.assertEqual((rc, err), (0, b""))
                self.assertIn(b"^@", out)
                self.assertIn(b"b = 1", out)
                self.assertNotIn(b"\0", out)

    def test_a_position_past_what_is_shown_says_so(self):
        big = b"select " + b"x, " * 1800000 + b"y from t"
        path = self.log(stderr_log([(b"ERROR", b"boom at character 5000000"),
                                    (b"STATEMENT", big)]))
        rc, out, err = run([*CLASSIC, "--pg-log", path])
        self.assertEqual(rc, 0)
        self.assertIn(b":1: position 5000000 is past the 4194304 bytes of the statement that "
                      b"are shown\n", err)
        self.assertNotIn(b"outside the statement", err)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    failed = len(result.failures) + len(result.errors)
    skipped = len(result.skipped)
    print(f"{result.testsRun - failed - skipped} passed, {failed} failed, {skipped} skipped")
    sys.exit(1 if failed or not result.wasSuccessful() else 0)
