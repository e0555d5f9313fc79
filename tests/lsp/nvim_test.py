#!/usr/bin/env python3
"""neovim's own LSP client (headless, nvim_client.lua) against `orvalt lsp`.

Each case opens a real file holding accents, CJK and emoji (so UTF-16
columns differ from bytes) and formats it whole or a selection; the buffer
neovim writes afterwards must be what `orvalt` writes for the same text:
the whole file, or the statements the selection touches with every other
byte as it was.

Environment: ORVALT_BIN (the tool), ORVALT_LSP_DATA (tests/lsp/data).
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("ORVALT_BIN", "orvalt")
DATA = os.environ.get("ORVALT_LSP_DATA", os.path.join(os.path.dirname(__file__), "data"))
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nvim_client.lua")


def orvalt(text, *args):
    return subprocess.run([BIN, *args], input=text, capture_output=True, check=True).stdout


def formatted_statement(statement, *args):
    """A statement as the tool lays it out alone, without its final line end."""
    return orvalt(statement, *args).rstrip(b"\n")


def position(text, needle, after=b""):
    """{1-based line, 0-based byte column} of `needle`, as neovim's marks count."""
    at = text.index(needle, text.index(after) if after else 0)
    line = text.count(b"\n", 0, at) + 1
    return line, at - (text.rfind(b"\n", 0, at) + 1)


# Statements on lines that begin with emoji and CJK, so that the selection's
# UTF-16 columns are not its byte columns.
ONE = "select '😀 注文' as e, 1 from dual;".encode()
TWO = "select  a ,  b from t where x = 'é 山田' and y=2;".encode()
THREE = "select   3 from zoë where k in (1,2);".encode()
LINE_TEXT = ONE + b"  " + TWO + b"\n" + THREE + b"\n"


class NvimTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvalt-nvim-")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_nvim(self, text, name="case.sql", range_=None, options=None, marks=None):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(text)
        out = os.path.join(self.dir, "out.sql")
        marks_file = os.path.join(self.dir, "marks.json")
        env = dict(os.environ, ORVALT_BIN=BIN, ORVALT_FILE=path, ORVALT_OUT=out,
                   ORVALT_MARKS=marks_file, ORVALT_RANGE=json.dumps(range_) if range_ else "",
                   ORVALT_OPTIONS=json.dumps(options or {}), ORVALT_MARK_AT=json.dumps(marks or []),
                   HOME=self.dir, XDG_CONFIG_HOME=self.dir, XDG_DATA_HOME=self.dir,
                   XDG_STATE_HOME=self.dir)
        r = subprocess.run(["nvim", "--headless", "--clean", "-c", "luafile " + CLIENT],
                           cwd=self.dir, env=env, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        with open(out, "rb") as f, open(marks_file) as m:
            return f.read(), json.load(m)

    def test_whole_files(self):
        with open(os.path.join(DATA, "orders.sql"), "rb") as f:
            orders = f.read()
        cases = [
            ("a real file", orders, {}, []),
            ("a width from FormattingOptions", orders, {"width": 30}, ["--width", "30"]),
            ("statements on lines that start with emoji", LINE_TEXT, {}, []),
        ]
        for name, text, options, args in cases:
            with self.subTest(name):
                buffer, _ = self.run_nvim(text, options=options)
                self.assertEqual(buffer, orvalt(text, *args))

    def test_selections(self):
        two_alone = formatted_statement(TWO)
        three_alone = formatted_statement(THREE)
        cases = [
            # name, start and end as (needle, after), the text expected
            ("inside the second statement of a line",
             (b"a ,", TWO), (b"b from", TWO), ONE + b"  " + two_alone + b"\n" + THREE + b"\n"),
            ("across the second and the third",
             (b"x =", TWO), (b"3 from", THREE),
             ONE + b"  " + two_alone + b"\n" + three_alone + b"\n"),
            ("the cursor's place only, in the third", (b"zo", THREE), (b"zo", THREE),
             ONE + b"  " + TWO + b"\n" + three_alone + b"\n"),
            ("whitespace between statements touches none", (b"  s", ONE), (b"  s", ONE),
             LINE_TEXT),
        ]
        for name, start, end, expected in cases:
            with self.subTest(name):
                a = position(LINE_TEXT, start[0], start[1])
                b = position(LINE_TEXT, end[0], end[1])
                buffer, _ = self.run_nvim(LINE_TEXT, range_=[a[0], a[1], b[0], b[1]])
                self.assertEqual(buffer, expected)

    def test_minimal_edits(self):
        with open(os.path.join(DATA, "orders.sql"), "rb") as f:
            orders = f.read()
        formatted = orvalt(orders)
        with self.subTest("a formatted file is left unmodified"):
            buffer, state = self.run_nvim(formatted)
            self.assertEqual(buffer, formatted)
            self.assertFalse(state["modified"])
        with self.subTest("marks inside literals stay on their text"):
            needles = ["Zoë".encode(), "é😀".encode(), b"id>10"]
            marks = []
            for n in needles:
                line, col = position(orders, n)
                marks.append([line - 1, col])
            buffer, state = self.run_nvim(orders, marks=marks)
            self.assertEqual(buffer, formatted)
            lines = buffer.split(b"\n")
            for n, (line, col) in zip(needles, state["marks"]):
                self.assertTrue(lines[line][col:].startswith(n), (n, lines[line]))

    def test_project_file(self):
        with open(os.path.join(DATA, "orders.sql"), "rb") as f:
            orders = f.read()
        with open(os.path.join(self.dir, ".orvalt.toml"), "w") as f:
            f.write("# the team's width\nwidth = 40\n")
        buffer, _ = self.run_nvim(orders)
        self.assertEqual(buffer, orvalt(orders, "--width", "40"))


if __name__ == "__main__":
    unittest.main()
