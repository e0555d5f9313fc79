#!/usr/bin/env python3
"""Drives the built orvalt binary.

Environment: ORVALT_BIN (the binary), ORVALT_DEMO (the folder of the ten
demo statements), ORVALT_DATA (the tests' own data: layout/NN.in.sql and the
NN.out.sql the modern layout makes of it), ORVALT_GEN (the statement
generator), and for
LibraryTest ORVALT_LIB (liborvalt16.so, loaded through ctypes).
Run one group: cli_test.py ModesTest
"""

import ctypes
import os
import pty
import re
import resource
import select
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("ORVALT_BIN", "orvalt")
DEMO = os.environ.get("ORVALT_DEMO", "")
DATA = os.environ.get("ORVALT_DATA", "")
GEN = os.environ.get("ORVALT_GEN", "")

UNKNOWN = [b"The string starts with unknown token.",
           b"Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements."]
# The library's reports that speak of its buffers, in the tool's words.
def truncated(capacity):
    return [b"cut at --capacity %d: raise --capacity" % capacity]


def too_long(capacity):
    return [b"longer than --capacity %d: raise --capacity" % capacity]


# The library's own texts, for the comparison with ORVALT.
LIBRARY_WORDS = {
    b"During formatting the SQL string was inflated beyond the allocated buffer. "
    b"The string was truncated.\r\nAllocate the longer buffer for SQL statement.\r\n": truncated,
    b"The SQL string is longer than the buffer length passed.\r\n"
    b"Pass the proper length of the buffer.\r\n": too_long,
}
NUL = [b"A NUL byte ends the statement; the text from it on was kept as it was."]

# Statements whose formatted form is known, with CR LF line breaks.
AB = b"select a,b from t"
AB_OUT = b"select a,\r\n       b \r\nfrom t"
LIT = b"SELECT A FROM T WHERE B = 'X AND Y' AND C = 1"
LIT_OUT = b"SELECT A \r\nFROM T \r\nWHERE B = 'X AND Y' \r\n      AND C = 1"
REFUSED = b"with x as (select 1) select * from x"
CUT = b"select a,b,c,d,e from t"  # too long once formatted with a capacity of 40


# The layout of ORVALT and the desktop program, one statement a line by
# default: what the tests below check, byte for byte, as before the modern
# layout became the default.
CLASSIC = ["--layout", "classic"]


def lf(text):
    return text.replace(b"\r\n", b"\n")


def run(args, stdin=b"", reports=True, **kw):
    """Runs orvalt on `stdin` (bytes, or an open file); with `reports`, every
    report on its own line instead of the summary at the end."""
    extra = ["--reports"] if reports else []
    if isinstance(stdin, bytes):
        kw["input"] = stdin
    else:
        kw["stdin"] = stdin
    p = subprocess.run([BIN, *extra, *args], capture_output=True, timeout=120, **kw)
    return p.returncode, p.stdout, p.stderr


def report_lines(prefix, sentences):
    return b"".join(prefix + b" " + s + b"\n" for s in sentences)


def generate(path, count, seed=7):
    subprocess.run([sys.executable, GEN, "-n", str(count), "--seed", str(seed), "-o", path],
                   check=True, timeout=300)


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class ModesTest(TempDirTest):
    def test_per_line(self):
        cases = [
            ("LF lines", AB + b"\n" + LIT + b"\n", [AB_OUT, LIT_OUT]),
            ("CR LF lines, empty lines, no final line end",
             b"\r\n" + AB + b"\r\n\r\n\n" + LIT, [AB_OUT, LIT_OUT]),
            ("nothing but line ends", b"\n\r\n\n", []),
            ("empty input", b"", []),
        ]
        for name, data, outputs in cases:
            with self.subTest(name):
                rc, out, err = run(CLASSIC, data)
                self.assertEqual((rc, err), (0, b""))
                self.assertEqual(out, b"".join(lf(o) + b"\n\n" for o in outputs))

    def test_only_one_cr_is_taken_off(self):
        # The CR left over is part of the statement, as it is in --whole.
        rc, out, err = run([*CLASSIC, "--whole"], AB + b"\r")
        self.assertEqual(run(CLASSIC, AB + b"\r\r\n"), (rc, out + b"\n", err))

    def test_whole_takes_the_input_as_the_library_does(self):
        # The library takes the CR LF pair for the space between two words.
        path = self.write("q.sql", b"select a,\r\nb from t")
        rc, out, err = run([*CLASSIC, "--whole", path])
        self.assertEqual((rc, out, err), (0, lf(b"select a,\r\n        b \r\nfrom t") + b"\n", b""))
        # Line by line the same file is two statements, the second refused.
        rc, out, err = run([*CLASSIC, path])
        self.assertEqual(rc, 1)
        self.assertEqual(out, b"select a,\n       \n\nb from t\n\n")
        self.assertEqual(err, report_lines(path.encode() + b":2:", UNKNOWN))

    def test_inputs_in_order_with_standard_input(self):
        a = self.write("a.sql", AB)
        b = self.write("b.sql", REFUSED + b"\n")
        for args, expected in [
            ([], lf(LIT_OUT) + b"\n\n"),
            (["-"], lf(LIT_OUT) + b"\n\n"),
            ([a, "-", b], lf(AB_OUT) + b"\n\n" + lf(LIT_OUT) + b"\n\n" + REFUSED + b"\n\n"),
        ]:
            with self.subTest(args=args):
                rc, out, err = run([*CLASSIC, *args], LIT + b"\n")
                self.assertEqual(out, expected)
        rc, out, err = run([*CLASSIC, "--whole", a, "-", a], LIT)
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(out, lf(AB_OUT) + b"\n" + lf(LIT_OUT) + b"\n" + lf(AB_OUT) + b"\n")

    def test_bytes_outside_ascii_pass_through(self):
        stmt = "select 'Grüße',b from t where c='\u00e9'".encode("utf-8") + b" and d='\xe9\x80'"
        rc, out, err = run(CLASSIC, stmt + b"\n")
        self.assertEqual(rc, 0)
        self.assertEqual(out.replace(b"\n", b"").replace(b" ", b""), stmt.replace(b" ", b""))


class LineEndsTest(unittest.TestCase):
    def test_lf_and_crlf(self):
        data = AB + b"\n" + LIT + b"\n"
        rc, out, _ = run(CLASSIC, data)
        self.assertNotIn(b"\r", out)
        self.assertEqual(out, lf(AB_OUT) + b"\n\n" + lf(LIT_OUT) + b"\n\n")
        rc, out, _ = run([*CLASSIC, "--crlf"], data)
        self.assertEqual(out, AB_OUT + b"\r\n\r\n" + LIT_OUT + b"\r\n\r\n")

    def test_last_line_end_option_wins(self):
        # --lf names the default here; on Windows, where CR LF is the
        # default, it is the way to LF.
        crlf = AB_OUT + b"\r\n\r\n"
        for args, expected in ((["--lf"], lf(crlf)), (["--crlf", "--lf"], lf(crlf)),
                               (["--lf", "--crlf"], crlf)):
            with self.subTest(args=args):
                self.assertEqual(run([*CLASSIC, *args], AB + b"\n")[1], expected)

    def test_crlf_inside_a_literal_is_kept(self):
        # The line ends asked for are the ones formatting writes; a CR LF
        # that the statement holds in a literal is its own text, whatever
        # the capacity (a given one counts line ends as CR LF).
        stmt = b"select a,b from t where x='one\r\ntwo' and y=1"
        crlf = (b"select a,\r\n       b \r\nfrom t \r\nwhere x='one\r\ntwo' \r\n"
                b"      and y=1\r\n")
        lf_out = crlf.replace(b"\r\n", b"\n").replace(b"'one\n", b"'one\r\n")
        for args, expected in (([], lf_out), (["--capacity", "4095"], lf_out),
                               (["--crlf"], crlf), (["--crlf", "--capacity", "4095"], crlf)):
            with self.subTest(args=args):
                self.assertEqual(run([*CLASSIC, "--whole", *args], stmt), (0, expected, b""))

    def test_refused_statement_is_written_byte_for_byte(self):
        data = REFUSED.replace(b") ", b")\r\n") + b"\r"
        for args in (["--whole"], ["--whole", "--crlf"]):
            with self.subTest(args=args):
                rc, out, _ = run([*CLASSIC, *args], data)
                self.assertEqual(rc, 1)
                end = b"\r\n" if "--crlf" in args else b"\n"
                self.assertEqual(out, data + end)


class ReportsTest(unittest.TestCase):
    def test_capacity_cuts_and_refuses(self):
        # capacity: (exit status, text with CR LF, reports)
        cases = {
            30: (0, AB_OUT, []),
            28: (1, AB_OUT, truncated(28)),
            24: (1, b"select a,\r\n       b \r\nfr", truncated(24)),
            19: (1, b"select a,\r\n       ", truncated(19)),
            17: (1, b"select a,\r\n      ", truncated(17)),  # exactly its length: accepted
            16: (1, AB, too_long(16)),
        }
        for capacity, (status, text, reports) in cases.items():
            with self.subTest(capacity=capacity):
                rc, out, err = run([*CLASSIC, "--capacity", str(capacity), "--crlf"], AB + b"\n")
                self.assertEqual(rc, status)
                self.assertEqual(out, text + b"\r\n\r\n")
                self.assertEqual(err, report_lines(b"<stdin>:1:", reports))
                # With LF line ends the capacity still counts CR LF, as the
                # desktop program does: the same text, cut at the same place.
                self.assertEqual(run([*CLASSIC, "--capacity", str(capacity)], AB + b"\n"),
                                 (rc, lf(text) + b"\n\n", err))

    def test_reports_name_file_and_line(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "audit.log")
            with open(path, "wb") as f:
                f.write(b"\r\n" + AB + b"\r\n\r\n" + REFUSED + b"\r\n" + b"select a\0,b from t\n"
                        + CUT)
            rc, out, err = run([*CLASSIC, "--capacity", "40", path])
            p = path.encode()
            self.assertEqual(rc, 1)
            self.assertEqual(err, report_lines(p + b":4:", UNKNOWN) + report_lines(p + b":5:", NUL)
                             + report_lines(p + b":6:", truncated(40)))
            self.assertEqual(out.split(b"\n\n")[1:3], [REFUSED, b"select a\0,b from t"])
            rc, out2, err = run([*CLASSIC, "--quiet", "--capacity", "40", path])
            self.assertEqual((rc, out2, err), (1, out, b""))

    def test_lengths_around_the_capacity(self):
        # A line end's CR does not count; a text of capacity - 1 characters
        # or more is cut, even when nothing is lost.
        for length, status, reports in [(4093, 0, []), (4095, 1, truncated(4095)),
                                        (4096, 1, too_long(4095))]:
            stmt = b"select " + b"a" * (length - 7)
            for ending in (b"\n", b"\r\n", b""):
                with self.subTest(length=length, ending=ending):
                    rc, out, err = run([*CLASSIC, "--capacity", "4095"], stmt + ending)
                    self.assertEqual((rc, out), (status, stmt + b"\n\n"))
                    self.assertEqual(err, report_lines(b"<stdin>:1:", reports))


class LongLinesTest(TempDirTest):
    """Lines far longer than the capacity are streamed through, not held."""

    CAP = [*CLASSIC, "--capacity", "32767"]

    def test_long_lines_pass_through_unchanged(self):
        # Lengths around the reader's chunk sizes, so that a line end falls
        # on and beside their edges.
        for length in (262143, 262144, 524287, 524288, 524289, 786431, 786432, 1500000):
            for ending in (b"\n", b"\r\n"):
                with self.subTest(length=length, ending=ending):
                    long = b"select " + b"x" * (length - 7)
                    data = AB + b"\n" + long + ending + AB + ending + long[:-1] + b"\r"
                    rc, out, err = run(self.CAP, data)
                    self.assertEqual(rc, 1)
                    self.assertEqual(out, lf(AB_OUT) + b"\n\n" + long + b"\n\n" + lf(AB_OUT)
                                     + b"\n\n" + long[:-1] + b"\r\n\n")
                    self.assertEqual(err, report_lines(b"<stdin>:2:", too_long(32767))
                                     + report_lines(b"<stdin>:4:", too_long(32767)))

    def test_line_over_the_default_capacity_passes_through(self):
        long = b"select " + b"x," * (8 << 20) + b"y"
        rc, out, err = run(CLASSIC, AB + b"\n" + long + b"\n" + AB + b"\n", reports=False)
        self.assertEqual(rc, 1)
        self.assertEqual(out, lf(AB_OUT) + b"\n\n" + long + b"\n\n" + lf(AB_OUT) + b"\n\n")
        self.assertIn(b", 1 left as they were (longer than 16777216 bytes)", err)

    def test_nul_in_a_long_line(self):
        # A line too long to hold is passed through, every byte of it, NUL
        # bytes and what follows them included.
        tail = b"y" * 1200000 + b"\r\n" + REFUSED + b"\n"
        for name, data in [("early", AB + b"\0" + tail),
                           ("late", b"select " + b"x" * 600000 + b"\0" + tail)]:
            with self.subTest(name):
                rc, out, err = run(self.CAP, data)
                self.assertEqual(rc, 1)
                line = data[:data.index(b"\r\n")]
                self.assertEqual(out, line + b"\n\n" + REFUSED + b"\n\n")
                self.assertEqual(err, report_lines(b"<stdin>:1:", too_long(32767))
                                 + report_lines(b"<stdin>:2:", UNKNOWN))

    def test_whole_long_input(self):
        big = b"select a,\r\n" + b"b" * 2000000
        rc, out, err = run([*CLASSIC, "--whole", *self.CAP], big + b"\n")
        self.assertEqual((rc, out), (1, big + b"\n"))
        self.assertEqual(err, report_lines(b"<stdin>:1:", too_long(32767)))
        rc, out, err = run([*CLASSIC, "--whole", *self.CAP], AB + b"\0" + big)
        self.assertEqual((rc, out), (1, AB + b"\0" + big + b"\n"))
        self.assertEqual(err, report_lines(b"<stdin>:1:", too_long(32767)))


class FilesTest(TempDirTest):
    def assert_only(self, names):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))

    def test_output_file_replaced_when_the_run_completes(self):
        src = self.write("in.sql", AB + b"\n" + REFUSED + b"\n")
        dst = self.write("out.sql", b"earlier")
        os.chmod(dst, 0o640)
        rc, out, err = run([*CLASSIC, "-q", "-o", dst, src])
        self.assertEqual((rc, out, err), (1, b"", b""))
        self.assertEqual(self.read(dst), lf(AB_OUT) + b"\n\n" + REFUSED + b"\n\n")
        self.assertEqual(stat.S_IMODE(os.stat(dst).st_mode), 0o640)
        # Formatting a file onto itself is safe.
        rc, _, _ = run([*CLASSIC, "-q", "--output", src, src])
        self.assertEqual(self.read(src), lf(AB_OUT) + b"\n\n" + REFUSED + b"\n\n")
        self.assert_only(["in.sql", "out.sql"])

    def test_failures_leave_the_earlier_output_intact(self):
        src = self.write("in.sql", AB + b"\n")
        dst = self.write("out.sql", b"earlier")
        missing = os.path.join(self.dir, "missing.sql")
        cases = [
            ("missing input", [src, missing], missing, "No such file or directory"),
            ("directory as input", [src, self.dir], self.dir, "Is a directory"),
        ]
        for name, inputs, culprit, reason in cases:
            with self.subTest(name):
                rc, out, err = run([*CLASSIC, "-o", dst, *inputs])
                self.assertEqual(rc, 2)
                self.assertEqual(err, f"orvalt: {culprit}: {reason}\n".encode())
                self.assertEqual(self.read(dst), b"earlier")
                self.assert_only(["in.sql", "out.sql"])

    def test_write_failure_midway_leaves_the_earlier_output_intact(self):
        src = self.write("in.sql", (AB + b"\n") * 20000)
        dst = self.write("out.sql", b"earlier")

        def small_files():  # writes past 64 KiB fail with EFBIG
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

        rc, out, err = run([*CLASSIC, "-o", dst, src], preexec_fn=small_files)
        self.assertEqual(rc, 2)
        self.assertEqual(err, f"orvalt: {dst}: File too large\n".encode())
        self.assertEqual(self.read(dst), b"earlier")
        self.assert_only(["in.sql", "out.sql"])

    def test_unwritable_output(self):
        src = self.write("in.sql", AB + b"\n")
        os.mkdir(os.path.join(self.dir, "sub"))
        cases = [
            ("folder that does not exist", os.path.join(self.dir, "no", "out.sql"),
             "No such file or directory"),
            ("a directory", os.path.join(self.dir, "sub"), "Is a directory"),
            ("a full device", "/dev/full", "No space left on device"),
        ]
        for name, dst, reason in cases:
            with self.subTest(name):
                rc, out, err = run([*CLASSIC, "-o", dst, src])
                self.assertEqual(rc, 2)
                self.assertEqual(err, f"orvalt: {dst}: {reason}\n".encode())
        with open("/dev/full", "wb") as full:
            p = subprocess.run([BIN, *CLASSIC, src], stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(p.stderr, b"orvalt: standard output: No space left on device\n")
        self.assert_only(["in.sql", "sub"])

    def test_interrupted_run_leaves_no_trace(self):
        # The output is unnamed until the run completes: no signal, not even
        # SIGKILL, leaves a file beside it, whenever it comes.
        dst = self.write("out.sql", b"earlier")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL, signal.SIGUSR1,
                    signal.SIGALRM):
            with self.subTest(signal=sig.name):
                p = subprocess.Popen([BIN, *CLASSIC, "-o", dst], stdin=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
                p.stdin.write(AB + b"\n")
                p.stdin.flush()
                time.sleep(0.2)  # it has read and formatted the statement by now
                p.send_signal(sig)
                p.wait(timeout=30)
                p.stdin.close()
                self.assertEqual(p.returncode, -sig)
                self.assertEqual(self.read(dst), b"earlier")
                self.assert_only(["out.sql"])

    def test_signal_right_at_the_start_leaves_no_trace(self):
        dst = self.write("out.sql", b"earlier")
        for i in range(60):
            sig = (signal.SIGINT, signal.SIGTERM, signal.SIGKILL)[i % 3]
            p = subprocess.Popen([BIN, *CLASSIC, "-o", dst], stdin=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
            time.sleep(0.0005 * (i % 7))
            p.send_signal(sig)
            p.wait(timeout=30)
            p.stdin.close()
        self.assertEqual(self.read(dst), b"earlier")
        self.assert_only(["out.sql"])


class ParallelTest(TempDirTest):
    def test_jobs_do_not_change_the_output(self):
        path = os.path.join(self.dir, "big.sql")
        generate(path, 30000)
        with open(path, "ab") as f:
            # Refused, cut and NUL-ended statements, CR LF line ends, a long line.
            f.write(REFUSED + b"\r\n\r\n" + AB + b"\0tail\n" + b"select " + b"z" * 700000 + b"\n")
        with open(path, "rb") as f:
            data = f.read()
        results = {}
        for args in (["-j", "1"], ["-j", "8"], ["--jobs=3", "--capacity", "2000"]):
            results[" ".join(args)] = run([*CLASSIC, *args, path])
        one = results["-j 1"]
        self.assertEqual(one[0], 1)
        self.assertGreater(len(one[1]), len(data))
        self.assertEqual(results["-j 8"], one)
        # Standard input through a pipe arrives in small pieces.
        self.assertEqual(run([*CLASSIC, "-j", "8"], data), (one[0], one[1], one[2].replace(
            path.encode() + b":", b"<stdin>:")))
        # A smaller capacity cuts or refuses more, with one report per sentence.
        self.assertGreater(len(results["--jobs=3 --capacity 2000"][2]), len(one[2]))

    def test_a_file_read_in_parts_gives_what_a_stream_gives(self):
        # A regular file is cut into batches by position and read by the
        # workers; a pipe is read as a stream. Both must give the same.
        lines = [b"select a%d,b from t where c = %d" % (i, i) for i in range(40000)]
        wide = b"select " + b"x," * 50000 + b"y from t"  # longer than a worker reads at once
        huge = b"select " + b"z" * 700000  # longer than a batch: streamed from there on
        bom = b"\xef\xbb\xbf"
        cases = {
            "mark and many lines": bom + b"\n".join(lines) + b"\n",
            "mark and a huge first line": bom + huge + b"\n" + b"\n".join(lines[:100]),
            "wide lines, CR LF, no last line end": b"\r\n".join(lines[:3000] + [wide] * 30),
            "huge line among others": b"\n".join(lines[:20000] + [huge] + lines[:20000]),
            "only the mark": bom,
        }
        for name, data in cases.items():
            with self.subTest(name):
                path = self.write("in.sql", data)
                piped = run([*CLASSIC, "-j", "4"], data)
                rc, out, err = run([*CLASSIC, "-j", "4", path])
                self.assert_same((rc, out, err.replace(path.encode() + b":", b"<stdin>:")), piped)
                # Standard input on the file, already read in part.
                with open(path, "rb") as f:
                    f.seek(10)
                    self.assert_same(run([*CLASSIC, "-j", "4"], stdin=f), run([*CLASSIC, "-j", "4"], data[10:]))

    def assert_same(self, got, expected):
        """Compares run() results; names the first differing byte instead of
        printing megabytes."""
        for what, a, b in zip(("status", "output", "reports"), got, expected):
            if a != b:
                if isinstance(a, int):
                    self.fail("%s %d, expected %d" % (what, a, b))
                at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                self.fail("%s differs at byte %d of %d (expected %d): %r vs %r" % (
                    what, at, len(a), len(b), a[max(0, at - 20):at + 20], b[max(0, at - 20):at + 20]))


def watch_terminal(master, feed, rounds, echo=None):
    """Calls feed() `rounds` times a quarter of a second apart; returns what
    the terminal `master` showed meanwhile. What `echo` shows is dropped."""
    shown = bytearray()
    for _ in range(rounds):
        feed()
        end = time.time() + 0.25
        while time.time() < end:
            for fd in select.select([master] + ([echo] if echo else []), [], [], 0.05)[0]:
                data = os.read(fd, 4096)
                if fd == master:
                    shown.extend(data)
    return shown


def read_rest(master):
    """What the terminal `master` still shows once its program has ended;
    closes it."""
    rest = bytearray()
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        rest.extend(chunk)
    os.close(master)
    return rest


class ProgressTest(TempDirTest):
    def run_on_terminal(self, args, stdin_data=None, slow_reader=False):
        """Runs orvalt with standard error on a pseudo-terminal; returns
        (exit status, standard output, what the terminal showed)."""
        master, slave = pty.openpty()
        p = subprocess.Popen([BIN, *args], stdin=subprocess.PIPE if stdin_data else
                             subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        shown = bytearray()

        def drain_terminal():
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                shown.extend(chunk)

        t = threading.Thread(target=drain_terminal)
        t.start()
        if stdin_data:
            p.stdin.write(stdin_data)
            p.stdin.close()
        out = bytearray()
        while True:
            chunk = p.stdout.read1(65536) if slow_reader else p.stdout.read()
            if not chunk:
                break
            out.extend(chunk)
            if slow_reader:
                time.sleep(0.02)
        p.wait(timeout=120)
        p.stdout.close()
        t.join(timeout=30)
        os.close(master)
        return p.returncode, bytes(out), bytes(shown)

    def test_bar_on_a_terminal_during_a_long_run(self):
        path = os.path.join(self.dir, "big.sql")
        generate(path, 3000)
        expected = run([*CLASSIC, path])
        rc, out, shown = self.run_on_terminal([*CLASSIC, path], slow_reader=True)
        self.assertEqual((rc, out), expected[:2])
        self.assertRegex(shown, rb"\[[#.]+\]")
        self.assertRegex(shown, rb"\d+% +\d+ statements/s +\d+:\d\d left")
        self.assertLess(shown.rfind(b"orvalt ["), shown.rfind(b"\r\x1b[K"))  # erased at the end

    def test_no_bar_on_a_pipe_with_quiet_or_in_a_short_run(self):
        path = os.path.join(self.dir, "big.sql")
        generate(path, 3000)
        rc, out, shown = self.run_on_terminal([*CLASSIC, "--quiet", path], slow_reader=True)
        self.assertEqual(shown, b"")
        rc, out, shown = self.run_on_terminal([*CLASSIC, path])
        self.assertRegex(shown, rb"^orvalt: 3000 statements, [^\r\x1b]*\r?\n$")
        p = subprocess.Popen([BIN, *CLASSIC, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        while p.stdout.read1(65536):
            time.sleep(0.02)
        p.wait(timeout=120)
        self.assertRegex(p.stderr.read(), rb"^orvalt: 3000 statements, [^\r\x1b]*\n$")
        p.stdout.close()
        p.stderr.close()

    def test_no_progress(self):
        path = os.path.join(self.dir, "big.sql")
        generate(path, 3000)
        rc, out, shown = self.run_on_terminal([*CLASSIC, "--no-progress", path], slow_reader=True)
        self.assertEqual(rc, 0)
        self.assertRegex(shown, rb"^orvalt: 3000 statements, [^\r\x1b]*\r?\n$")

    def test_no_bar_while_a_person_types(self):
        # Standard input is a terminal too: the bar would cover the typing.
        typing, typed = pty.openpty()
        master, slave = pty.openpty()
        p = subprocess.Popen([BIN, *CLASSIC], stdin=typed, stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        os.close(typed)
        shown = watch_terminal(master, lambda: os.write(typing, AB + b"\n"), 10, echo=typing)
        os.write(typing, b"\x04")  # end of input, as Ctrl-D
        p.wait(timeout=60)
        shown += read_rest(master)
        os.close(typing)
        self.assertEqual(p.returncode, 0)
        self.assertNotIn(b"statements/s", shown)
        self.assertRegex(bytes(shown), rb"^orvalt: 10 statements, 10 formatted")

    def test_reports_clear_the_bar(self):
        # Statements arrive slowly on standard input, so the bar shows
        # without a total; reports must start on a clean line.
        master, slave = pty.openpty()
        p = subprocess.Popen([BIN, *CLASSIC, "--reports"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)

        def feed():
            p.stdin.write(REFUSED + b"\n" + AB + b"\n")
            p.stdin.flush()

        shown = watch_terminal(master, feed, 8)
        p.stdin.close()
        p.wait(timeout=60)
        shown += read_rest(master)
        self.assertEqual(p.returncode, 1)
        self.assertRegex(shown, rb"MB read +\d+ statements/s")
        self.assertEqual(shown.count(b"<stdin>:"), 16)
        # Each report starts on a line of its own: after a line end, or
        # after the sequence that erases the bar.
        for before in re.findall(rb"(.{0,3})<stdin>:", shown, re.S):
            self.assertTrue(before == b"" or before.endswith((b"\n", b"\x1b[K")), before)


class UsageTest(unittest.TestCase):
    def test_help_and_version(self):
        rc, out, err = run(["--help"])
        self.assertEqual((rc, err), (0, b""))
        self.assertIn(b"Usage: orvalt [OPTIONS] [FILE...]", out)
        for option in (b"--output", b"--whole", b"--crlf", b"--capacity", b"--jobs", b"--quiet"):
            self.assertIn(option, out)
        rc, out, err = run(["-V"])
        self.assertEqual(rc, 0)
        self.assertRegex(out, rb"^orvalt \d+\.\d+\.\d+\n$")

    def test_help_example_is_true(self):
        _, out, _ = run(["-h"])
        lines = out.split(b"\n")
        at = next(i for i, l in enumerate(lines) if l.startswith(b"  $ echo '"))
        statement = lines[at].split(b"'")[1]
        shown = []
        for l in lines[at + 1:]:
            if not l.startswith(b"  "):
                break
            shown.append(l[2:])
        # The modern layout, by default: the text and one line end.
        rc, out, _ = run([], statement + b"\n")
        self.assertEqual(out, b"\n".join(shown) + b"\n")

    def test_usage_errors(self):
        for args in (["--capacity", "0"], ["--capacity", "16777217"], ["--capacity=12x"],
                     ["--capacity"], ["-j", "0"], ["--jobs", "many"], ["--bogus"], ["-o"],
                     ["--whole=1"], ["-x"]):
            with self.subTest(args=args):
                rc, out, err = run(args, AB)
                self.assertEqual((rc, out), (2, b""))
                self.assertTrue(err.startswith(b"orvalt: "), err)
                self.assertIn(b"--help", err)

    def test_double_dash_ends_options(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "-q"), "wb") as f:
                f.write(REFUSED)
            rc, out, err = run([*CLASSIC, "--", "-q"], cwd=d)
            self.assertEqual((rc, out), (1, REFUSED + b"\n\n"))
            self.assertEqual(err, report_lines(b"-q:1:", UNKNOWN))


class InstallTest(TempDirTest):
    def test_program_and_man_page_are_installed(self):
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["ORVALT_BUILD"],
                        "--prefix", self.dir, "--component", "cli"], check=True,
                       capture_output=True, timeout=120)
        program = os.path.join(self.dir, "bin", "orvalt")
        self.assertEqual(subprocess.run([program, "--version"], capture_output=True).returncode, 0)
        with open(os.path.join(self.dir, "share", "man", "man1", "orvalt.1"), "rb") as f:
            page = f.read()
        self.assertTrue(page.startswith(b".TH ORVALT 1 "))
        # Every option of --help is documented.
        _, usage, _ = run(["--help"])
        for option in re.findall(rb"--[a-z]+", usage):
            self.assertIn(option.replace(b"-", b"\\-"), page)


INFLATING = (b"select x from t where " + b"a" * 180 + b" in (select "
             + b",".join([b"b"] * 106) + b" from u)")  # 433 bytes, about 21,500 once formatted
BOM = b"\xef\xbb\xbf"


def peak_memory(args):
    """Runs orvalt; returns (exit status, peak resident memory in bytes).
    GNU time starts it from a small process: a child of this one would
    count the test's own memory from before its exec."""
    with tempfile.NamedTemporaryFile() as report:
        rc = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M", BIN, *args],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=300).returncode
        return rc, int(report.read().split()[-1]) * 1024


def skip_unless_root(test):
    if os.geteuid() != 0:
        test.skipTest("needs root to create a second user and to mount")


class InPlaceTest(TempDirTest):
    def test_files_replaced_keeping_mode_and_owner(self):
        a = self.write("a.sql", AB + b"\n")
        b = self.write("b.sql", REFUSED + b"\r\n")
        c = self.write("c.sql", AB + b"\n" + LIT + b"\n")
        os.chmod(a, 0o640)
        if os.geteuid() == 0:
            os.chown(a, 65534, 65534)
        rc, out, err = run([*CLASSIC, "-i", a, b], reports=False)
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(self.read(a), lf(AB_OUT) + b"\n")
        self.assertEqual(self.read(b), REFUSED + b"\n")  # unchanged but its line end
        self.assertEqual(stat.S_IMODE(os.stat(a).st_mode), 0o640)
        if os.geteuid() == 0:
            self.assertEqual((os.stat(a).st_uid, os.stat(a).st_gid), (65534, 65534))
        # --lines keeps one statement per line.
        rc, _, _ = run([*CLASSIC, "--in-place", "--lines", c])
        self.assertEqual((rc, self.read(c)), (0, lf(AB_OUT) + b"\n\n" + lf(LIT_OUT) + b"\n\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.sql", "b.sql", "c.sql"])

    def test_refusals(self):
        a = self.write("a.sql", AB)
        missing = os.path.join(self.dir, "missing.sql")
        for args in (["-i"], ["-i", "-"], ["-i", a, "-"], ["-i", "-o", a, a],
                     ["-i", "--check", a], ["-i", missing]):
            with self.subTest(args=args):
                rc, out, err = run([*CLASSIC, *args], AB)
                self.assertEqual((rc, out), (2, b""))
                self.assertTrue(err.startswith(b"orvalt: "), err)
                self.assertEqual(self.read(a), AB)
        os.mkfifo(os.path.join(self.dir, "fifo"))
        rc, _, err = run([*CLASSIC, "-i", os.path.join(self.dir, "fifo")])
        self.assertEqual(rc, 2)
        self.assertIn(b"not a regular file", err)


class CheckTest(TempDirTest):
    def test_exit_status_and_listing(self):
        done = self.write("done.sql", b"select a\n")  # nothing to break
        refused = self.write("refused.sql", b"BEGIN\n")
        todo = self.write("todo.sql", AB + b"\n")
        rc, out, err = run([*CLASSIC, "--check", done, refused], reports=False)
        self.assertEqual((rc, out, err), (0, b"", b"orvalt: 2 statements, 0 would be reformatted\n"))
        rc, out, err = run([*CLASSIC, "--check", done, todo], reports=False)
        self.assertEqual((rc, out), (1, b""))
        self.assertEqual(err, todo.encode() + b":1: would be reformatted\n"
                         b"orvalt: 2 statements, 1 would be reformatted\n")
        self.assertEqual(self.read(todo), AB + b"\n")
        rc, out, err = run([*CLASSIC, "--check", "-q", todo])
        self.assertEqual((rc, out, err), (1, b"", b""))
        # Line by line, each statement has its own line number.
        lines = self.write("lines.sql", b"select a\n\n" + AB + b"\nBEGIN\n" + AB + b"\n")
        rc, out, err = run([*CLASSIC, "--check", "--lines", lines], reports=False)
        self.assertEqual(rc, 1)
        self.assertEqual(err, report_lines(lines.encode() + b":3:", [b"would be reformatted"])
                         + report_lines(lines.encode() + b":5:", [b"would be reformatted"])
                         + b"orvalt: 4 statements, 2 would be reformatted\n")

    def test_own_output_passes(self):
        # Formatted text fed back is stable from the second pass on.
        paths = [self.write(f"q{i}.sql", stmt + b"\n") for i, stmt in enumerate(
            [AB, LIT, REFUSED, b"select a, b from t where x in (select y from u) and z = 1"])]
        for _ in range(2):
            self.assertEqual(run([*CLASSIC, "-q", "-i", *paths])[0], 1)  # REFUSED is not formatted
        before = [self.read(p) for p in paths]
        self.assertEqual(run([*CLASSIC, "--check", *paths], reports=False),
                         (0, b"", b"orvalt: 4 statements, 0 would be reformatted\n"))
        self.assertEqual([self.read(p) for p in paths], before)


class SummaryTest(TempDirTest):
    def test_summary_reports_and_quiet(self):
        path = self.write("audit.log", AB + b"\nBEGIN\nSET x = 1\n" + CUT + b"\n"
                          + b"select a\0b\n" + b"select " + b"c" * 50 + b"\n")
        rc, out, err = run([*CLASSIC, "--capacity", "40", path], reports=False)
        self.assertEqual(rc, 1)
        self.assertEqual(err, b"orvalt: 6 statements, 2 formatted, 2 left as they were (not "
                         b"SELECT, INSERT, UPDATE, DELETE or CREATE), 1 cut, 1 left as they were "
                         b"(longer than --capacity 40), 1 ended early by a NUL byte\n")
        rc2, out2, err = run([*CLASSIC, "--capacity", "40", path])
        self.assertEqual((rc2, out2), (rc, out))
        p = path.encode()
        self.assertEqual(err, report_lines(p + b":2:", UNKNOWN) + report_lines(p + b":3:", UNKNOWN)
                         + report_lines(p + b":4:", truncated(40)) + report_lines(p + b":5:", NUL)
                         + report_lines(p + b":6:", too_long(40)))
        self.assertEqual(run([*CLASSIC, "-q", "--capacity", "40", path], reports=False), (rc, out, b""))

    def test_one_formatted_statement_needs_no_word(self):
        self.assertEqual(run([*CLASSIC, "--whole"], AB, reports=False), (0, lf(AB_OUT) + b"\n", b""))
        rc, _, err = run([*CLASSIC, "--whole"], b"BEGIN", reports=False)
        self.assertEqual((rc, err), (1, b"orvalt: 1 statement, 0 formatted, 1 left as they were "
                                        b"(not SELECT, INSERT, UPDATE, DELETE or CREATE), 0 cut\n"))

    def test_no_cap_by_default(self):
        # A 38 KB statement with a long IN list is formatted whole.
        stmt = (b"select a, b from t where id in ("
                + b",".join(b"%d" % (100000 + i) for i in range(5400)) + b")")
        self.assertGreater(len(stmt), 32767)
        rc, out, err = run(CLASSIC, stmt + b"\n")
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(out.startswith(b"select a,\n        b \nfrom t \nwhere id in (100000,"))
        rc, out, err = run([*CLASSIC, "--capacity", "32767"], stmt + b"\n")
        self.assertEqual((rc, out, err), (1, stmt + b"\n\n", report_lines(b"<stdin>:1:",
                                                                        too_long(32767))))
        # Inflating past the capacity of the C interface.
        rc, out, _ = run(CLASSIC, INFLATING + b"\n")
        self.assertEqual(rc, 0)
        self.assertGreater(len(out), 20000)


class EditorTest(TempDirTest):
    def test_whole_gives_one_line_end(self):
        for name, data, expected in [
            ("no line end", AB, lf(AB_OUT) + b"\n"),
            ("one", AB + b"\n", lf(AB_OUT) + b"\n"),
            ("several, CR LF", AB + b"\r\n\n\r\n", lf(AB_OUT) + b"\n"),
            ("refused: unchanged", b"BEGIN;\n", b"BEGIN;\n"),
        ]:
            with self.subTest(name):
                self.assertEqual(run([*CLASSIC, "-q", "--whole"], data)[1], expected)
        self.assertEqual(run([*CLASSIC, "-q", "--whole", "--crlf"], AB + b"\n")[1], AB_OUT + b"\r\n")

    def test_byte_order_mark_kept_in_front(self):
        a = self.write("a.sql", BOM + AB + b"\n" + LIT + b"\n")
        b = self.write("b.sql", BOM + b"\n")
        c = self.write("c.sql", BOM + REFUSED)
        rc, out, err = run([*CLASSIC, a, b, c])
        self.assertEqual(out, BOM + lf(AB_OUT) + b"\n\n" + lf(LIT_OUT) + b"\n\n" + BOM + BOM
                         + REFUSED + b"\n\n")
        self.assertEqual(err, report_lines(c.encode() + b":1:", UNKNOWN))
        rc, out, err = run([*CLASSIC, "--whole", a[:-len("a.sql")] + "c.sql"])
        self.assertEqual(out, BOM + REFUSED + b"\n")
        # A pipe that gives the mark a byte at a time.
        p = subprocess.Popen([BIN, *CLASSIC, "--whole"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        for byte in BOM:
            p.stdin.write(bytes([byte]))
            p.stdin.flush()
            time.sleep(0.05)
        out, _ = p.communicate(AB)
        self.assertEqual(out, BOM + lf(AB_OUT) + b"\n")


class OptionsTest(TempDirTest):
    def test_short_options_combine(self):
        path = self.write("q.sql", (AB + b"\n" + REFUSED + b"\n") * 3)
        expected = run([*CLASSIC, "-q", "-j", "2", path])
        self.assertEqual(expected[2], b"")
        for args in (["-qj2", path], ["-qj", "2", path], [path, "-qj2"], ["-qj2", "--", path]):
            with self.subTest(args=args):
                self.assertEqual(run([*CLASSIC, *args]), expected)
        out = os.path.join(self.dir, "out.sql")
        self.assertEqual(run([*CLASSIC, "-qo", out, path])[0], 1)
        self.assertEqual(self.read(out), expected[1])

    def test_dialect(self):
        # Each dialect protects its own quoted names from line breaks.
        stmt = b"select a, [b from c], `d from e` from t"
        for name, protected, broken in [
            ("standard", [], [b"[b from c]", b"`d from e`"]),
            ("mysql", [b"`d from e`"], [b"[b from c]"]),
            ("tsql", [b"[b from c]"], [b"`d from e`"]),
        ]:
            with self.subTest(name):
                rc, out, err = run([*CLASSIC, "--dialect", name], stmt)
                self.assertEqual((rc, err), (0, b""))
                for text in protected:
                    self.assertIn(text, out)
                for text in broken:
                    self.assertNotIn(text, out)
        rc, out, err = run([*CLASSIC, "--dialect=oracle"], AB)
        self.assertEqual((rc, out), (2, b""))
        self.assertIn(b"unknown dialect 'oracle'; known are standard, mysql, tsql", err)


class SafetyTest(TempDirTest):
    """Faults found by trying to make the tool lose or leak data."""

    USER = "orvalt-cli-test"

    @classmethod
    def setUpClass(cls):
        cls.created_user = False
        if os.geteuid() == 0:
            if subprocess.run(["id", "-u", cls.USER], capture_output=True).returncode != 0:
                subprocess.run(["useradd", "-M", "-s", "/usr/sbin/nologin", cls.USER],
                               check=True, capture_output=True)
                cls.created_user = True

    @classmethod
    def tearDownClass(cls):
        if cls.created_user:
            subprocess.run(["userdel", cls.USER], capture_output=True)

    def other_uid(self):
        return int(subprocess.run(["id", "-u", self.USER], capture_output=True,
                                  check=True).stdout)

    def test_links_in_a_sticky_world_writable_folder(self):
        skip_unless_root(self)
        other = self.other_uid()
        victim = self.write("victim", b"only root may write this")
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)

        def link(name, owner, target=victim):
            path = os.path.join(shared, name)
            os.symlink(target, path)
            os.lchown(path, owner, owner)
            return path

        planted = link("planted", other)
        rc, out, err = run([*CLASSIC, "-o", planted], AB)
        self.assertEqual(rc, 2)
        self.assertIn(b"sticky world-writable folder", err)
        dangling = link("dangling", 0, os.path.join(self.dir, "nothing"))
        rc, _, err = run([*CLASSIC, "-o", dangling], AB)
        self.assertEqual(rc, 2)
        self.assertIn(b"does not exist", err)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "nothing")))
        self.assertEqual(self.read(victim), b"only root may write this")
        run([*CLASSIC, "-i", planted])
        self.assertEqual(self.read(victim), b"only root may write this")
        # The caller's own link is followed, and so is the folder owner's.
        mine = link("mine", 0)
        self.assertEqual(run([*CLASSIC, "-o", mine], AB)[0], 0)
        self.assertEqual(self.read(victim), lf(AB_OUT) + b"\n\n")
        os.chown(shared, other, other)
        self.assertEqual(run([*CLASSIC, "-o", planted], LIT)[0], 0)
        self.assertEqual(self.read(victim), lf(LIT_OUT) + b"\n\n")
        self.assertTrue(os.path.islink(planted))
        # Outside such a folder, links are followed as before.
        plain = os.path.join(self.dir, "plain")
        os.symlink(victim, plain)
        os.lchown(plain, other, other)
        self.assertEqual(run([*CLASSIC, "-o", plain], AB)[0], 0)

    def test_small_file_system_fills_up(self):
        skip_unless_root(self)
        mnt = os.path.join(self.dir, "mnt")
        os.mkdir(mnt)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mnt],
                           capture_output=True)
        if r.returncode != 0:
            print("skipped: cannot mount a tmpfs here:", r.stderr.decode().strip(),
                  file=sys.stderr)
            self.skipTest("cannot mount a tmpfs")
        try:
            dst = os.path.join(mnt, "out.sql")
            with open(dst, "wb") as f:
                f.write(b"earlier")
            src = self.write("in.sql", (AB + b"\n") * 20000)
            rc, _, err = run([*CLASSIC, "-o", dst, src])
            self.assertEqual(rc, 2)
            self.assertEqual(err, f"orvalt: {dst}: No space left on device\n".encode())
            self.assertEqual(sorted(os.listdir(mnt)), ["out.sql"])
            self.assertEqual(self.read(dst), b"earlier")
            # In place: the file and its formatted text do not both fit.
            inside = os.path.join(mnt, "in.sql")
            with open(inside, "wb") as f:
                f.write((AB + b"\n") * 6000)
            rc, _, err = run([*CLASSIC, "-i", "--lines", inside])
            self.assertEqual(rc, 2)
            self.assertEqual(err, f"orvalt: {inside}: No space left on device\n".encode())
            self.assertEqual(self.read(inside), (AB + b"\n") * 6000)
            os.unlink(inside)
            # One that fits, killed midway through a slow input: nothing stray.
            p = subprocess.Popen([BIN, *CLASSIC, "-o", dst], stdin=subprocess.PIPE)
            p.stdin.write(AB + b"\n")
            p.stdin.flush()
            time.sleep(0.2)
            p.kill()
            p.wait(timeout=30)
            p.stdin.close()
            self.assertEqual(sorted(os.listdir(mnt)), ["out.sql"])
            self.assertEqual(run([*CLASSIC, "-o", dst], AB)[0], 0)
            self.assertEqual(self.read(dst), lf(AB_OUT) + b"\n\n")
        finally:
            subprocess.run(["umount", mnt], check=True)

    def test_closed_standard_descriptors(self):
        src = self.write("in.sql", AB + b"\n" + REFUSED + b"\n")
        dst = os.path.join(self.dir, "out.sql")
        for closing in ("2>&-", "0<&- 2>&-", ">&- 2>&-"):
            with self.subTest(closing):
                if os.path.exists(dst):
                    os.unlink(dst)
                rc = subprocess.run(["sh", "-c", f'exec "$0" --layout classic --reports -o "$1" "$2" {closing}',
                                     BIN, dst, src], timeout=60).returncode
                self.assertEqual(rc, 1)
                self.assertEqual(self.read(dst), lf(AB_OUT) + b"\n\n" + REFUSED + b"\n\n")

    def test_ignored_signals_stay_ignored(self):
        dst = self.write("out.sql", b"earlier")
        for ignored, then in [("HUP", None), ("HUP INT TERM", None), ("HUP", signal.SIGINT),
                              ("TERM", signal.SIGHUP)]:
            with self.subTest(ignored=ignored, then=then):
                p = subprocess.Popen(["sh", "-c",
                                      f"trap '' {ignored}; exec \"$0\" --layout classic -o \"$1\"",
                                      BIN, dst], stdin=subprocess.PIPE, stderr=subprocess.PIPE)
                p.stdin.write(AB + b"\n")
                p.stdin.flush()
                time.sleep(0.3)
                for name in ignored.split():
                    p.send_signal(getattr(signal, "SIG" + name))
                time.sleep(0.2)
                if then is not None:
                    p.send_signal(then)
                    p.wait(timeout=30)
                    self.assertEqual(p.returncode, -then)
                    self.assertEqual(self.read(dst), b"earlier")
                else:
                    p.stdin.write(LIT + b"\n")
                    p.stdin.close()
                    p.wait(timeout=30)
                    self.assertEqual(p.returncode, 0)
                    self.assertEqual(self.read(dst), lf(AB_OUT) + b"\n\n" + lf(LIT_OUT) + b"\n\n")
                    os.unlink(dst)
                    self.write("out.sql", b"earlier")
                p.stdin.close()
                p.stderr.close()
                self.assertEqual(sorted(os.listdir(self.dir)), ["out.sql"])


class MemoryTest(TempDirTest):
    """Peak memory stays under 64 MB plus 8 MB per job, whatever the input."""

    def setUp(self):
        super().setUp()
        if os.environ.get("ORVALT_SANITIZED"):
            print("skipped: peak memory under AddressSanitizer counts its quarantine and "
                  "shadow memory", file=sys.stderr)
            self.skipTest("built with AddressSanitizer")

    def limit(self, jobs):
        return (64 + 8 * jobs) << 20

    def test_inflating_input(self):
        path = self.write("inflating.sql", (INFLATING + b"\n") * 20000)
        for layout in (CLASSIC, ["--lines"]):
            for jobs in (1, 15, 64):
                with self.subTest(layout=layout, jobs=jobs):
                    rc, peak = peak_memory([*layout, "-q", "-j", str(jobs), path])
                    self.assertEqual(rc, 0)
                    self.assertLess(peak, self.limit(jobs))

    def test_long_statements(self):
        # Held whole and formatted one at a time; the longest ones need more
        # working memory than a statement gets, and pass through.
        for length in (1 << 20, 2 << 20, 6 << 20, 17 << 20):
            with self.subTest(length=length):
                path = self.write("long.sql", b"select " + b"a," * (length // 2) + b"b\n")
                for jobs in (1, 15):
                    rc, peak = peak_memory([*CLASSIC, "-q", "-j", str(jobs), path, path])
                    self.assertEqual(rc, 0 if length <= (2 << 20) else 1)
                    self.assertLess(peak, self.limit(jobs))
                    # The modern layout, line by line: within the same bound.
                    rc, peak = peak_memory(["--lines", "-q", "-j", str(jobs), path, path])
                    self.assertIn(rc, (0, 1))
                    self.assertLess(peak, self.limit(jobs))

    def test_many_jobs_take_memory_only_when_used(self):
        path = self.write("small.sql", AB + b"\n" + LIT + b"\n")
        rc, peak = peak_memory([*CLASSIC, "-q", "-j", "1024", path])
        self.assertEqual(rc, 0)
        self.assertLess(peak, 64 << 20)


class LibraryTest(TempDirTest):
    """Compares orvalt with ORVALT itself, called through ctypes."""

    @classmethod
    def setUpClass(cls):
        cls.lib = ctypes.CDLL(os.environ["ORVALT_LIB"])
        cls.lib.ORVALT.restype = ctypes.c_int16
        cls.lib.ORVALT.argtypes = [ctypes.c_char_p, ctypes.c_int16, ctypes.c_char_p,
                                   ctypes.c_int16, ctypes.c_int16]
        hook = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
        cls.silent = hook(lambda _: None)  # no beeps on the test's terminal
        cls.lib.ORVALTBEEPHOOK.argtypes = [hook, ctypes.c_void_p]
        cls.lib.ORVALTBEEPHOOK(cls.silent, None)

    def orvalt(self, statement, capacity):
        text = ctypes.create_string_buffer(statement, capacity + 1)
        errors = ctypes.create_string_buffer(1024)
        code = self.lib.ORVALT(text, capacity, errors, 1023, 0)
        return code, text.value, errors.value

    def test_demo_statements_at_the_desktop_capacity(self):
        names = sorted(n for n in os.listdir(DEMO) if n.endswith(".sql"))
        self.assertEqual(len(names), 10)
        for name in names:
            path = os.path.join(DEMO, name)
            statement = self.read(path)
            with self.subTest(name):
                code, text, errors = self.orvalt(statement, 4095)
                status = 0 if code == 0 else 1
                if errors in LIBRARY_WORDS:
                    reports = report_lines(path.encode() + b":1:", LIBRARY_WORDS[errors](4095))
                else:
                    reports = b"".join(path.encode() + b":1: " + s + b"\n"
                                       for s in errors.split(b"\r\n") if s)
                self.assertEqual(run([*CLASSIC, "--whole", "--crlf", "--capacity", "4095", path]),
                                 (status, text + b"\r\n", reports))
                self.assertEqual(run([*CLASSIC, "--capacity", "4095", path]),
                                 (status, lf(text) + b"\n\n", reports))

    def test_generated_statements(self):
        path = os.path.join(self.dir, "gen.sql")
        generate(path, 5000, seed=11)
        with open(path, "rb") as f:
            statements = f.read().splitlines()
        for capacity in (4095, 32767, 700):
            with self.subTest(capacity=capacity):
                expected, worst = [], 0
                for s in statements:
                    code, text, _ = self.orvalt(s, capacity) if len(s) <= capacity else (
                        -2, s, b"")
                    expected.append(text + b"\r\n\r\n")
                    worst = min(worst, code)
                rc, out, _ = run([*CLASSIC, "--crlf", "--capacity", str(capacity), path])
                self.assertEqual(out, b"".join(expected))
                self.assertEqual(rc, 0 if worst == 0 else 1)


# The modern layout of AB, and of the statement of the help's example.
AB_MODERN = b"select a,\n       b\nfrom t"


def data_files():
    """Every .sql file of the test data: the tests' own and the demo's."""
    found = []
    for top in (DATA, DEMO):
        for folder, _, names in os.walk(top):
            found += [os.path.join(folder, n) for n in names if n.endswith(".sql")]
    return sorted(found)


class LayoutTest(TempDirTest):
    """The modern layout, the default: each input one text of any number
    of statements, its own line ends kept."""

    def examples(self):
        folder = os.path.join(DATA, "layout")
        names = sorted(n[:-len(".in.sql")] for n in os.listdir(folder) if n.endswith(".in.sql"))
        self.assertEqual(len(names), 10)
        return [(n, self.read(os.path.join(folder, n + ".in.sql")),
                 self.read(os.path.join(folder, n + ".out.sql"))) for n in names]

    def test_examples_through_standard_input(self):
        for name, given, expected in self.examples():
            with self.subTest(name):
                self.assertEqual(run([], given, reports=False), (0, expected, b""))

    def test_modern_is_the_default(self):
        path = self.write("q.sql", b"select a,b from t; alter table t add c int;\n\n"
                          + AB + b"\n")
        modern = run([path], reports=False)
        self.assertEqual(modern, (0, AB_MODERN.replace(b"from t", b"from t;") + b"\n"
                                  b"alter table t add c int;\n\n" + AB_MODERN + b"\n", b""))
        for args in (["--layout", "modern"], ["--layout=modern", "--whole"], ["--width", "100"]):
            with self.subTest(args=args):
                self.assertEqual(run([*args, path], reports=False), modern)
        out = os.path.join(self.dir, "out.sql")
        self.assertEqual(run(["-o", out, path]), (0, b"", b""))
        self.assertEqual(self.read(out), modern[1])
        # The classic layout, asked for by name or by a capacity, takes a
        # statement a line, as the tool did before.
        classic = run([*CLASSIC, path], reports=False)
        self.assertNotEqual(classic[1], modern[1])
        self.assertTrue(classic[1].endswith(lf(AB_OUT) + b"\n\n"))
        self.assertEqual(run(["--capacity", "16777216", path], reports=False), classic)
        self.assertEqual(run([*CLASSIC, "--lines", path], reports=False), classic)

    def test_several_inputs_and_jobs(self):
        # Each input is one unit, formatted whole however many jobs share
        # the work, and written in input order.
        examples = self.examples()
        paths = [self.write(name + ".sql", given) for name, given, _ in examples] * 3
        expected = b"".join(out for _, _, out in examples) * 3
        for jobs in ("1", "8"):
            with self.subTest(jobs=jobs):
                rc, out, err = run(["-j", jobs, *paths], reports=False)
                self.assertEqual((rc, out), (0, expected))
                self.assertRegex(err, rb"^orvalt: 30 files, 33 statements, 33 formatted, 0 passed "
                                 rb"through unchanged \(a kind the modern layout leaves as it is\)\n$")

    def test_in_place_then_check_on_every_data_file(self):
        # -i makes a fixed point of every file: a second -i changes no byte,
        # and --check passes.
        sources = data_files()
        self.assertGreaterEqual(len(sources), 30)
        paths = [self.write("%02d-%s" % (i, os.path.basename(s)), self.read(s))
                 for i, s in enumerate(sources)]
        # The expected outputs need nothing at all.
        outs = [p for p in paths if p.endswith(".out.sql")]
        self.assertEqual(run(["--check", *outs])[0:2], (0, b""))
        self.assertEqual(run(["-q", "-i", *paths])[0], 0)
        once = [self.read(p) for p in paths]
        self.assertEqual(run(["--check", *paths], reports=False),
                         (0, b"", b"orvalt: %d files, 0 would be reformatted\n" % len(paths)))
        self.assertEqual(run(["-q", "-i", *paths])[0], 0)
        self.assertEqual([self.read(p) for p in paths], once)

    def test_line_ends_follow_the_input(self):
        crlf = AB_MODERN.replace(b"\n", b"\r\n")
        cases = [
            # (name, input, options, output)
            ("LF", AB + b"\n", [], AB_MODERN + b"\n"),
            ("CR LF", AB + b"\r\n", [], crlf + b"\r\n"),
            ("none: LF", AB, [], AB_MODERN + b"\n"),
            ("the first one decides", b"select a,\r\nb from t\n", [], crlf + b"\r\n"),
            ("a lone CR counts as LF", b"select a,\rb from t\r\n", [], AB_MODERN + b"\n"),
            ("--lf", AB + b"\r\n", ["--lf"], AB_MODERN + b"\n"),
            ("--crlf", AB + b"\n", ["--crlf"], crlf + b"\r\n"),
            ("the last option wins", AB, ["--lf", "--crlf"], crlf + b"\r\n"),
            ("byte-order mark kept in front", BOM + AB + b"\r\n", [], BOM + crlf + b"\r\n"),
            ("empty: nothing", b"", [], b""),
            ("only whitespace: nothing", b" \r\n\t\n", [], b""),
            ("lines: after the input's", b"\r\n" + AB + b"\n", ["--lines"],
             crlf + b"\r\n\r\n"),
        ]
        for name, data, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(run(args, data, reports=False), (0, expected, b""))
                path = self.write("in.sql", data)
                self.assertEqual(run([*args, path], reports=False), (0, expected, b""))

    def test_crlf_file_that_needs_no_change(self):
        for name, given, expected in self.examples():
            with self.subTest(name):
                text = expected.replace(b"\n", b"\r\n")
                path = self.write("done.sql", text)
                self.assertEqual(run(["--check", path], reports=False), (0, b"", b""))
                self.assertEqual(run(["-i", path], reports=False), (0, b"", b""))
                self.assertEqual(self.read(path), text)
                # Written LF by request: then it would change.
                self.assertEqual(run(["--check", "--lf", path])[0], 1)

    def test_lines_of_a_file_read_in_parts(self):
        # Workers read their own parts of a regular file; each part's lines
        # end as the file's first line end does, as a stream's do.
        lines = [b"select a%d,b from t where c = %d" % (i, i) for i in range(60000)]
        for name, data in [("CR LF", b"\r\n".join(lines) + b"\r\n"),
                           ("LF, then CR LF", b"\n".join(lines[:10]) + b"\n"
                            + b"\r\n".join(lines) + b"\r\n")]:
            with self.subTest(name):
                path = self.write("in.sql", data)
                rc, out, err = run(["--lines", "-j", "4", "-q", path])
                self.assertEqual((rc, err), (0, b""))
                self.assertEqual(run(["--lines", "-j", "4", "-q"], data), (rc, out, err))
                crlf = name == "CR LF"
                self.assertEqual(out.count(b"\r\n"), out.count(b"\n") if crlf else 0)

    def test_unchanged_statements_are_no_errors(self):
        # A kind the modern layout does not lay out is passed through as it
        # was and counted as such; the classic layout refuses it.
        a = self.write("a.sql", b"alter table t add c int;\nselect a,b from t;\n")
        b = self.write("b.sql", b"grant select on t to u\n")
        rc, out, err = run([a, b], reports=False)
        self.assertEqual((rc, out), (0, b"alter table t add c int;\n" + AB_MODERN + b";\n"
                                     b"grant select on t to u\n"))
        self.assertEqual(err, b"orvalt: 2 files, 3 statements, 1 formatted, 2 passed through "
                         b"unchanged (a kind the modern layout leaves as it is)\n")
        self.assertEqual(run([b]), (0, b"grant select on t to u\n", b""))
        self.assertEqual(run(["--check", a, b], reports=False),
                         (1, b"", a.encode() + b":1: would be reformatted\n"
                          b"orvalt: 2 files, 1 would be reformatted\n"))
        self.assertEqual(run([*CLASSIC, b])[0], 1)

    def test_long_inputs(self):
        # A whole input of up to 1 GiB is formatted, one at a time: one of
        # 17 MiB is, where a classic statement would not be held.
        data = b"select a,b from t;\r\n" * ((17 << 20) // 20) + b"select 1\r\n\r\n"
        path = self.write("big.sql", data)
        self.assertEqual(run(["-q", "-i", path]), (0, b"", b""))
        self.assertEqual(self.read(path), b"select a,\r\n       b\r\nfrom t;\r\n"
                         * ((17 << 20) // 20) + b"select 1\r\n")
        # Past 1 GiB it is passed through byte for byte (a sparse file of
        # NUL bytes, which the modern layout takes as text): -i leaves the
        # file as it was, and the report names the limit.
        huge = os.path.join(self.dir, "huge.sql")
        with open(huge, "wb") as f:
            f.write(b"select 1\n")
            f.truncate((1 << 30) + 1)
        rc, out, err = run(["--check", huge])
        self.assertEqual((rc, out), (0, b""))
        self.assertEqual(err, huge.encode() + b":1: longer than 1073741824 bytes, the most orvalt "
                         b"takes\norvalt: 1 file, 0 would be reformatted\n")

    def test_input_out_of_memory_stays_as_it_was(self):
        # An input whose working storage cannot be had is passed through
        # byte for byte: -i leaves the file as it was, its line ends too.
        data = b"select a,b from t;\r\n" * ((17 << 20) // 20) + b"select 1\r\n\r\n"
        path = self.write("big.sql", data)

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (400 << 20, 400 << 20))

        if os.environ.get("ORVALT_SANITIZED"):
            self.skipTest("AddressSanitizer reserves more address space than the limit")
        rc, out, err = run(["-i", path], preexec_fn=little_memory)
        self.assertEqual((rc, out), (1, b""))
        self.assertIn(b"of working memory", err)
        self.assertIn(b"left as it was: not every statement in it was formatted completely", err)
        self.assertEqual(self.read(path), data)

    def test_nul_bytes_are_text(self):
        # The classic layout ends a statement at a NUL, as the C interface
        # does; the modern one keeps it as any other byte.
        rc, out, err = run([], b"select 'a\0b' from t\n", reports=False)
        self.assertEqual((rc, out, err), (0, b"select 'a\0b'\nfrom t\n", b""))

    def test_lines(self):
        # One statement a line, for logs and audit trails.
        data = AB + b"\n\n" + b"alter table t add c int\n" + b"select 1; select 2\n"
        rc, out, err = run(["--lines"], data, reports=False)
        self.assertEqual((rc, out), (0, AB_MODERN + b"\n\n" + b"alter table t add c int\n\n"
                                     b"select 1;\nselect 2\n\n"))
        self.assertEqual(err, b"orvalt: 3 lines, 4 statements, 3 formatted, 1 passed through "
                         b"unchanged (a kind the modern layout leaves as it is)\n")
        rc, _, err = run(["--lines", "--check"], data, reports=False)
        self.assertEqual((rc, err), (1, b"<stdin>:1: would be reformatted\n"
                                        b"<stdin>:4: would be reformatted\n"
                                        b"orvalt: 3 lines, 2 would be reformatted\n"))

    def test_width(self):
        stmt = b"select coalesce(alpha + 1, beta + 2, gamma + 3) from t"
        self.assertEqual(run([], stmt), (0, b"select coalesce(alpha + 1, beta + 2, gamma + 3)\n"
                                         b"from t\n", b""))
        self.assertEqual(run(["--width", "30"], stmt),
                         (0, b"select coalesce(alpha + 1,\n                beta + 2,\n"
                          b"                gamma + 3)\nfrom t\n", b""))

    def test_option_errors(self):
        cases = [
            (["--layout", "fancy"], b"unknown layout 'fancy'; known are modern, classic"),
            (["--layout"], b"option '--layout' needs a value"),
            (["--width", "0"], b"--width needs a whole number from 1 on"),
            (["--width", "2147483648"], b"--width needs a whole number from 1 on"),
            (["--width=8O"], b"--width needs a whole number from 1 on"),
            (["--capacity", "4095", "--layout", "modern"],
             b"--capacity is the classic layout's: it cannot go with --layout modern"),
            (["--width", "80", "--capacity", "4095"],
             b"--width is the modern layout's: it cannot go with --capacity, which implies "
             b"--layout classic"),
            (["--layout", "classic", "--width", "80"],
             b"--width is the modern layout's: it cannot go with --layout classic"),
            (["--lines", "--whole"], b"--lines and --whole exclude each other"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(run(args, AB), (2, b"", b"orvalt: " + message + b"\n"
                                                 b"Try 'orvalt --help' for more information.\n"))


if __name__ == "__main__":
    program = unittest.main(exit=False)
    r = program.result
    failed = len(r.failures) + len(r.errors)
    print(f"{r.testsRun - failed - len(r.skipped)} passed, {failed} failed, "
          f"{len(r.skipped)} skipped", file=sys.stderr)
    sys.exit(0 if r.wasSuccessful() else 1)
