#!/usr/bin/env python3
"""Sends broken statements to a real PostgreSQL server and to SQLite, and
checks that orvalt marks the very token each database names.

PostgreSQL: the statements go through psql to a cluster started here, once
logging in the stderr format and once as jsonlog; `orvalt --pg-log` reads the
server's own log, and `orvalt --at N` takes the server's position, in the
modern layout and in the classic one. SQLite:
sqlite_offset prints sqlite3_error_offset for each statement, and
`orvalt --at-byte N` takes it. The same cluster then judges the meaning of
string constants joined across line breaks (joined_strings.py). Called by
run.sh, which makes the cluster and removes it.
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import unicodedata

import joined_strings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from checks import Checks  # noqa: E402
import pg_cluster  # noqa: E402

# One line each but the last, which psql sends with its line break.
CASES = [
    ("multibyte characters before the error",
     "select 'Grüße aus Köln' as gruß, '日本語' as 名前, relname from pg_class "
     "where relpages > 10 and and relname = 'x'"),
    ("error in a sub-select",
     "select relname, relpages from pg_class where oid in (select indrelid from pg_index "
     "where indisunique group indrelid) and relpages > 0"),
    ("unterminated literal",
     "select relname from pg_class where relkind = 'r' and relname = 'pg_cl"),
    ("wide characters before the error on its line",
     "select '日本語' || '名前' || nosuchcolumn from pg_class"),
    ("unknown column after a multibyte literal",
     "select 'é' || nosuchcolumn from pg_class where relkind = 'r'"),
    ("unknown column in a sub-select",
     "select s.y from (select 'Ärger' as y, 名前 from pg_class) s where s.y = 'ü'"),
    ("end of input", "select relname from pg_class where (relpages = 1"),
    ("statement the formatter refuses", "selec relname from pg_class"),
    ("error in a query the statement runs", "do $$ begin execute 'selec 1'; end $$"),
    ("error without a position",
     "select 1/0 as x from pg_class where relpages > 0 and relkind = 'r'"),
    ("statement over two lines", "select relname,\n  relpages frm pg_class"),
]

MARKER = re.compile(r"^[ \t]*\^$")
HEADING = re.compile(r"^(.*?) ?(ERROR|FATAL|PANIC):  (.*)$")
TIME = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ [A-Z]+$")


def nonspace(text):
    return "".join(text.split())


def pg_token(message):
    for pattern in (r'at or near "(.*)"', r'column "(.*?)" does not exist'):
        m = re.search(pattern, message)
        if m:
            return m.group(1)
    return None


def sqlite_token(message):
    for pattern in (r'near "(.*)": syntax error', r'unrecognized token: "(.*)"',
                    r"no such column: (\S+)"):
        m = re.search(pattern, message)
        if m:
            return m.group(1)
    return None


def columns(ch):
    """Columns of a character on the marker line: a TAB is copied, a wide
    character takes two, a combining mark none."""
    if unicodedata.combining(ch):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in "WF" else 1


def index_at(line, column):
    """The character of `line` that starts at marker column `column`."""
    width = 0
    for i, ch in enumerate(line):
        if width == column and columns(ch) > 0:
            return i
        width += columns(ch)
    return len(line)


def marked(block):
    """(text before the marker, the rest of the marked line, whether the
    marked line is the block's last, the marker's line, the marked line up to
    the marker) for a block with a marker, else None."""
    for i, line in enumerate(block):
        if MARKER.match(line) and i > 0:
            above = block[i - 1]
            k = index_at(above, len(line) - 1)
            before = "".join(block[:i - 1]) + above[:k]
            return before, above[k:], i == len(block) - 1, i, above[:k]
    return None


def blocks_of(lines):
    blocks, block = [], []
    for line in lines:
        if line == "":
            if block:
                blocks.append(block)
            block = []
        else:
            block.append(line)
    if block:
        blocks.append(block)
    return blocks


def check_marker(checks, what, block, original, position, token):
    """position: 0-based character index of the error in `original`, or
    len(original) for the end of the input."""
    m = marked(block)
    if not checks.check(f"{what}: a marker", m is not None, "\n".join(block)):
        return None
    before, rest, last, _, _ = m
    shown = "\n".join(block)
    checks.check(f"{what}: the marker stands at character {position + 1} of the statement",
                 nonspace(before) == nonspace(original[:position]),
                 shown)
    if token is None:  # the end of the input
        checks.check(f"{what}: marker after the last character", rest == "" and last, shown)
    else:
        checks.check(f"{what}: the database names the token at its position",
                     original[position:].startswith(token))
        checks.check(f"{what}: the marker is under {token!r}", rest.startswith(token), shown)
    return m


def run_orvalt(orvalt, args, stdin=None):
    p = subprocess.run([orvalt, *args], input=stdin, capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class Cluster(pg_cluster.Cluster):
    def run(self, destination, statements=None, folder="log"):
        """Sends every case (or `statements`) with the server logging to
        `destination`; returns the log file."""
        folder = f"{folder}-{destination}"
        self.ctl("-l", os.path.join(self.data, "server.out"), "-o",
                 f"-c log_destination={destination} -c log_directory={folder}", "start")
        try:
            for sql in statements or [sql for _, sql in CASES]:
                subprocess.run([os.path.join(self.pgbin, "psql"), "-X", "-q", "-h", self.socket,
                                "-U", "orvalt", "-d", "postgres", "-c", sql],
                               capture_output=True, timeout=60,
                               env={**os.environ, "PGCLIENTENCODING": "UTF8"})
        finally:
            self.ctl("-m", "fast", "stop")
        suffix = ".json" if destination == "jsonlog" else ".log"
        logs = sorted(glob.glob(os.path.join(self.data, folder, "*" + suffix)))
        if len(logs) != 1:
            raise RuntimeError(f"expected one {suffix} log in {folder}, found {logs}")
        return logs[0]


def check_pg_log(checks, orvalt, layout, log, destination):
    """Returns orvalt's output without the times, and the server's
    positions by case (0-based character, or None)."""
    with open(log, encoding="utf-8") as f:
        raw = f.read()
    rc, out, err = run_orvalt(orvalt, [*layout, "--pg-log", log])
    if os.environ.get("ORVALT_SHOW"):
        print(out)
    checks.check(f"{destination}: --pg-log runs cleanly", (rc, err) == (0, ""), err)
    entries = []
    for line in out.split("\n"):
        # Each entry starts at column 0; its other lines start with a TAB
        # and what kind of line they are: "| " a line of the statement,
        # two spaces the marker, nothing the line between two statements.
        h = None if line.startswith("\t") else HEADING.match(line)
        if h:
            entries.append((h.group(1), h.group(3), []))
        elif entries:
            checks.check(f"{destination}: a continuation line is marked",
                         line == "" or line == "\t" or line.startswith(("\t| ", "\t  ")), repr(line))
            entries[-1][2].append(line[3:] if line.startswith(("\t| ", "\t  ")) else "")
    if not checks.check(f"{destination}: one entry per statement", len(entries) == len(CASES),
                        out):
        return None, {}
    positions = {}
    for (name, sql), (time, message, lines) in zip(CASES, entries):
        what = f"{' '.join(layout) or 'modern'}: {destination}: {name}"
        checks.check(f"{what}: the log line's time", TIME.match(time) is not None, time)
        blocks = blocks_of(lines)
        at = re.search(r" at character (\d+)$", message)
        if at is None:
            checks.check(f"{what}: no position, no marker",
                         len(blocks) == 1 and marked(blocks[0]) is None, "\n".join(lines))
            positions[name] = None
            continue
        n = int(at.group(1))
        named = (f"at character {n}" if destination == "stderr" else f"_position\":{n}")
        checks.check(f"{what}: the server logged position {n}", named in raw)
        original = sql
        if "execute '" in sql:  # the position is in the query the statement ran
            original = re.search(r"execute '(.*?)'", sql).group(1)
            checks.check(f"{what}: the statement follows the marked query",
                         len(blocks) == 2 and marked(blocks[1]) is None and
                         nonspace("".join(blocks[1])) == nonspace(sql), "\n".join(lines))
        token = None if "end of input" in message else pg_token(message)
        check_marker(checks, what, blocks[0], original, n - 1, token)
        text = [line for line in blocks[0] if not MARKER.match(line)]
        checks.check(f"{what}: every character of the statement is shown",
                     nonspace("".join(text)) == nonspace(original))
        positions[name] = (n - 1, token) if original is sql else None
    return [HEADING.sub(r"\2:  \3", line) for line in out.split("\n")], positions


# What any user of the database can put into the server's log: terminal
# controls (a clipboard write, a title, clear screen, C1 CSI) in a comment,
# an error message whose lines look like another entry, and a lone CR that
# ends a comment.
HOSTILE = [
    "select a,b frm t where x = 1 -- \x1b]52;c;ZWNobyBwd25lZA==\x07\x1b]0;pwned\x07"
    "\x1b[2J\x07\x07\u009b31m\x7f\n;",
    "do $$ begin raise exception E'boom\\n2026-12-25 06:00:00.000 UTC ERROR:  forged message"
    "\\nselect secret\\n       ^'; end $$",
    "selec 1 -- x\r2026-12-25 06:00:00.000 UTC ERROR:  forged by a CR",
]


def check_hostile(checks, orvalt, layout, log, destination):
    """What --pg-log shows of the hostile statements' errors: no control
    reaches the terminal, and no line of an entry looks like another's."""
    what = f"{' '.join(layout) or 'modern'}: hostile {destination}"
    p = subprocess.run([orvalt, *layout, "--pg-log", log], capture_output=True, timeout=60)
    out = p.stdout
    checks.check(f"{what}: runs cleanly", p.returncode == 0 and p.stderr == b"", p.stderr)
    controls = sorted({b for b in out if (b < 0x20 and b not in (9, 10)) or b == 0x7F})
    checks.check(f"{what}: no control byte is written", not controls, repr(controls))
    text = out.decode("utf-8", errors="replace")
    c1 = sorted({c for c in text if 0x80 <= ord(c) <= 0x9F})
    checks.check(f"{what}: no C1 control is written", not c1, repr(c1))
    checks.check(f"{what}: the controls are shown as ^[, ^G, ^? and \\x9b",
                 "^[]52;c;ZWNobyBwd25lZA==^G^[]0;pwned^G^[[2J" in text and "\\x9b31m^?" in text, text)
    headings = [line for line in text.split("\n") if line and not line.startswith("\t")]
    checks.check(f"{what}: each entry has its own heading, and only it", len(headings) == len(HOSTILE) and all(
        HEADING.match(h) and TIME.match(HEADING.match(h).group(1)) and "forged" not in h
        for h in headings), text)
    lines = text.split("\n")
    checks.check(f"{what}: the message's own lines are marked as the message's",
                 all(line.startswith(("\t: ", "\t| ")) for line in lines
                     if "forged message" in line or "select secret" in line) and
                 "\t:        ^" in lines and "\t: select secret" in lines, text)
    checks.check(f"{what}: a lone CR is shown, not obeyed",
                 "^M2026-12-25 06:00:00.000 UTC ERROR:  forged by a CR" in text, text)


def check_at(checks, orvalt, layout, name, sql, position, unit, token):
    """orvalt --at / --at-byte with a database's position: 0-based, in
    characters or bytes."""
    what = f"{' '.join(layout) or 'modern'}: {unit}: {name}"
    data = sql.encode("utf-8")
    if unit == "bytes":
        args, number = ["--at-byte", str(position)], position
        chars = len(data[:position].decode("utf-8"))
    else:
        args, number = ["--at", str(position + 1)], position + 1
        chars = position
    rc, out, err = run_orvalt(orvalt, [*layout, *(["--whole"] if "\n" in sql else []), *args],
                              data)
    checks.check(f"{what}: exit status", rc in (0, 1), err)
    blocks = blocks_of(out.split("\n"))
    if not checks.check(f"{what}: one statement", len(blocks) == 1, out):
        return
    m = check_marker(checks, what, blocks[0], sql, chars, token)
    if m is None:
        return
    line = m[3]
    column = len(m[4].encode("utf-8")) if unit == "bytes" else len(m[4])
    expected = (f"<stdin>:1: position {number} is at line {line}, column {column + 1} "
                "of the formatted statement\n")
    checks.check(f"{what}: the message names line and column", err.endswith(expected),
                 f"{err!r}\nexpected {expected!r}")


def main():
    parser = argparse.ArgumentParser()
    for option in ("orvalt", "pgbin", "data", "socket", "sqlite", "as-owner"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    checks = Checks("positions")

    cluster = Cluster(args)
    logs = {destination: cluster.run(destination) for destination in ("stderr", "jsonlog")}
    hostile = {destination: cluster.run(destination, HOSTILE, "hostile")
               for destination in ("stderr", "jsonlog")}
    cluster.ctl("-l", os.path.join(args.data, "server.out"), "start")
    try:
        joined_strings.check(checks, args.orvalt, args.pgbin, args.socket)
    finally:
        cluster.ctl("-m", "fast", "stop")
    statements = [sql for _, sql in CASES if "\n" not in sql]
    p = subprocess.run([args.sqlite], input="\n".join(statements) + "\n", capture_output=True,
                       text=True, check=True, timeout=60)
    sqlite_lines = p.stdout.splitlines()
    # Both layouts: the modern one, the tool's default, and the classic one.
    for layout in ([], ["--layout", "classic"]):
        name_of = " ".join(layout) or "modern"
        outputs, positions = {}, {}
        for destination, log in logs.items():
            outputs[destination], positions[destination] = check_pg_log(
                checks, args.orvalt, layout, log, destination)
        for destination, log in hostile.items():
            check_hostile(checks, args.orvalt, layout, log, destination)
        checks.check(f"{name_of}: stderr and jsonlog logs give the same output",
                     outputs["stderr"] == outputs["jsonlog"])
        checks.check(f"{name_of}: stderr and jsonlog logs give the same positions",
                     positions["stderr"] == positions["jsonlog"])

        for name, sql in CASES:
            if positions["stderr"].get(name) is not None:
                position, token = positions["stderr"][name]
                check_at(checks, args.orvalt, layout, name, sql, position, "characters", token)

        for (name, sql), line in zip([c for c in CASES if "\n" not in c[1]], sqlite_lines):
            offset, message = line.split("\t", 1)
            offset = int(offset)
            if offset < 0:
                print(f"sqlite: {name}: no offset ({message or 'no error'}); not checked")
                continue
            check_at(checks, args.orvalt, layout, name, sql, offset, "bytes",
                     sqlite_token(message))

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
