#!/usr/bin/env python3
"""A slow, literal model of the formatter's rules, one function per rule,
with the project's choices for the limits.

It exists to work out expected results for the tests (the limit cases, the
demo statements) and to cross-check the library; it is not part of the
product. Every function follows one rule of the formatter, one line at a time,
without any of the shortcuts the library takes.

    python3 orvalt_model.py [capacity] < statement
prints the result code, then the text and the reports with repr().
"""
import os
import re
import sys


def read_keyword_list(path=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                        "..", "..", "..", "library", "src", "keyword_list.h")):
    """The library's one list of key words, X(name, text, breaksAtComma,
    mayStart) a row, in the order of their kind codes: read here rather than
    copied, so that the model cannot drift from the engine."""
    with open(path, encoding="utf-8") as f:
        rows = re.findall(r'X\((\w+), "([^"]*)", (true|false), (true|false)\)', f.read())
    if not rows:
        raise SystemExit(f"orvalt_model: no key words in {path}")
    return rows


_ROWS = read_keyword_list()
KIND = {name: kind for kind, (name, _, _, _) in enumerate(_ROWS)}
KEYWORDS = {  # kind: (text, break token class)
    kind: (text.encode(), "," if comma == "true" else "and")
    for kind, (_, text, comma, _) in enumerate(_ROWS)
}
STARTERS = {kind for kind, (_, _, _, start) in enumerate(_ROWS) if start == "true"}
# The order in which the key words' occurrence lists are filled; every list
# is filled on its own, so the order is the original program's and changes
# no result. Named, so that it follows the list's kind codes.
LIST_ORDER = [KIND[name] for name in ("Select", "From", "Where", "OrderBy", "GroupBy", "Having",
                                      "Insert", "Values", "Update", "Delete", "Create", "Union",
                                      "Set")]
assert sorted(LIST_ORDER) == list(range(len(KEYWORDS))), "LIST_ORDER must name every key word"

MAX_SLOTS = 10
MAX_LITERALS = 16000
MAX_BREAKS = 4096

NO_MEMORY = b"Not enough memory to allocate string.\r\n"
UNKNOWN_TOKEN = (b"The string starts with unknown token.\r\n"
                 b"Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n")
NO_PROGRESS = (b"Unknown exception has been raised.\r\n"
               b"Please contact the vendor, submit the sql string you are trying to process "
               b"that causes this exception.\r\n")
TRUNCATED = (b"During formatting the SQL string was inflated beyond the allocated buffer. "
             b"The string was truncated.\r\n"
             b"Allocate the longer buffer for SQL statement.\r\n")
TOO_LONG = (b"The SQL string is longer than the buffer length passed.\r\n"
            b"Pass the proper length of the buffer.\r\n")


class Call:
    def __init__(self, statement: bytes):
        s = statement
        # preparation trailing-space trimming
        if s:
            i = len(s) - 1
            while i > 0 and s[i] == 32:
                i -= 1
            s = s[:i + 1]
        # line-break removal: sequential search, nothing put in place
        s = s.replace(b"\r\n", b"")
        self.verbatim = s
        self.text = bytes(c + 32 if 65 <= c <= 90 else c for c in s)
        self.end = len(self.text)
        self.scan_literals()

    # ---- preparation -------------------------------------------------------
    def scan_literals(self):
        t = self.text
        self.opens, self.closes = [], []
        pos = 0
        while True:
            a, b = t.find(b"'", pos), t.find(b'"', pos)
            cands = [x for x in (a, b) if x >= 0]
            if not cands:
                return
            q = min(cands)
            if len(self.opens) == MAX_LITERALS:
                # the 16001st opening quote ends the scan, and from it on
                # the statement stays as it is
                self.opens.append(q)
                self.closes.append(self.end - 1)
                return
            self.opens.append(q)
            ch = t[q:q + 1]
            pos = q + 1
            while True:
                c = t.find(ch, pos)
                if c < 0:
                    self.closes.append(None)
                    return
                if t[c + 1:c + 2] == ch:
                    pos = c + 2
                    continue
                self.closes.append(c)
                break
            pos = c + 1

    def inside(self, p):
        i = 0
        while i < len(self.opens) and self.opens[i] <= p:
            i += 1
        if i == 0:
            return False
        c = self.closes[i - 1] if i - 1 < len(self.closes) else None
        return c is not None and c >= p

    def find_out(self, start, pats):
        pos = start
        while True:
            best = None
            for idx, pat in enumerate(pats):
                m = self.text.find(pat, pos)
                if m >= 0 and (best is None or m <= best[0]):
                    best = (m, idx)
            if best is None:
                return None
            if self.inside(best[0]):
                pos = best[0] + 1
                continue
            return best

    # ---- key-word recognition -------------------------------------------------------
    def build_rows(self):
        lists = {}
        for kind in LIST_ORDER:
            kw = KEYWORDS[kind][0]
            slots = []
            pos = 0
            while pos < self.end:
                m = self.find_out(pos, [kw])
                if m is None:
                    break
                m = m[0]
                if m == 0 or self.text[m - 1] in (32, 40):
                    if len(slots) < MAX_SLOTS:
                        slots.append(m)
                pos = m + 1
            lists[kind] = slots
        rows = []
        for p in range(self.end):
            for kind in range(len(KEYWORDS)):
                if p in lists[kind]:
                    rows.append([p, kind])
                    break
        self.pos = [r[0] for r in rows]
        self.kind = [r[1] for r in rows]
        n = len(rows)
        self.depth = [-1] * n
        self.send = [None] * n
        self.ind = [0] * n

    def kind_test(self):
        f = 0
        while f < self.end and self.text[f] in (9, 10, 13, 32, 40):
            f += 1
        return bool(self.pos) and self.pos[0] == f and self.kind[0] in STARTERS

    # ---- the nesting analysis -------------------------------------------------------
    def scope_end(self, i):
        p = self.pos[i]
        if p == 0:
            return self.end
        j = p - 1
        while j > 0 and self.text[j] in (9, 10, 13, 32):
            j -= 1
        if self.text[j] != 40:
            return self.end
        level, sp = 1, p
        while True:
            m = self.find_out(sp, [b"(", b")"])
            if m is None or m[0] > self.end:
                return self.end
            level += 1 if m[1] == 0 else -1
            if level == 0:
                return m[0]
            sp = m[0] + 1

    def next_row(self, q):
        for i, p in enumerate(self.pos):
            if p > q:
                return i
        return -1

    def open_scope(self, i, d):
        self.depth[i] = d
        e = self.scope_end(i)
        j = i
        while j < len(self.pos) and self.pos[j] < e:
            self.depth[j] = d
            self.send[j] = e
            j += 1
        j = i + 1
        while j < len(self.pos) and self.pos[j] < e:
            if self.kind[j] == 0:
                ie = self.open_scope(j, d + 1)
                j = self.next_row(ie)
                if j == -1:
                    break
            else:
                j += 1
        return e

    def mark_depths(self):
        flag, i = 0, 0
        while i < len(self.pos):
            if self.kind[i] != 0:
                flag = 1
                i += 1
                continue
            e = self.open_scope(i, flag)
            i = self.next_row(e)
            if i == -1:
                break

    def run_start(self, i):
        j = i
        while j > 0 and self.send[j - 1] == self.send[i]:
            j -= 1
        return j

    def governing(self, p):
        i = -1
        for k, q in enumerate(self.pos):
            if q <= p:
                i = k
        while i >= 0 and self.depth[i] > 0:
            s = self.run_start(i)
            if self.scope_end(s) >= p:
                break
            i = s - 1
        return i

    # ---- the formatting loop -------------------------------------------------------
    def L(self, r):
        return len(KEYWORDS[self.kind[r]][0])

    def indentation(self, p):
        g = self.governing(p)
        if p != self.pos[g]:
            return self.L(g) + self.ind[g], True
        if self.depth[g] <= 0:
            return 0, True
        s = self.run_start(g)
        if s != g:
            self.ind[g] = self.ind[s]
            return self.ind[g], True
        d = self.run_start(self.governing(p - 1))
        base = self.L(d) + self.ind[d] - (1 if self.depth[d] >= 0 else 0)
        q = self.breaks[-1][0] if self.breaks else 0
        f = self.governing(q)
        adjust = self.L(f) if f >= 0 and self.pos[f] == q else 0
        self.ind[g] = base + (p - q) - adjust
        return 0, False

    def insert(self, p):
        if len(self.breaks) >= MAX_BREAKS:
            return False
        self.cursor = p
        n, crlf = self.indentation(p)
        self.breaks.append((p, (b"\r\n" if crlf else b"") + b" " * n))
        return True

    def loop(self):
        self.breaks = []
        self.cursor = self.pos[0]
        prev = self.cursor - 1
        cur = 0
        while True:
            if not prev < self.cursor:
                return "noprogress"
            prev = self.cursor
            cls = KEYWORDS[self.kind[cur]][1]
            m = self.find_out(self.cursor, [b","] if cls == "," else [b" and ", b" or "])
            if m is not None:
                t = m[0] + 1
                nr = self.next_row(self.cursor)
                if self.governing(t) == cur and (nr == -1 or self.pos[nr] >= t):
                    if not self.insert(t):
                        return "done"
                    cur = self.governing(self.cursor)
                    continue
            if self.depth[cur] > 0:
                e = self.scope_end(self.run_start(cur))
                if cur + 1 >= len(self.pos) or self.pos[cur + 1] > e:
                    if e == self.end:
                        return "done"
                    self.cursor = e + 1
                    cur = self.governing(self.cursor)
                    continue
            nr = self.next_row(self.cursor)
            if nr == -1:
                return "done"
            if not self.insert(self.pos[nr]):
                return "done"
            cur = self.governing(self.cursor)

    # ---- output assembly -------------------------------------------------------
    def assemble(self, K):
        frags, last = [], 0
        for point, s in self.breaks:
            frags.append(self.verbatim[last:point])
            frags.append(s)
            last = point
        frags.append(self.verbatim[last:])
        out = b""
        for f in frags:
            t, m = len(out), len(f)
            if t + m < K - 1:
                out += f
            else:
                out += f[:min(m, K - t)]
                return -1, out
        return 0, out


def analyse(statement: bytes):
    c = Call(statement)
    c.build_rows()
    if c.kind_test():
        c.mark_depths()
    return c


def orvalt(buffer: bytes, K: int):
    """ORVALT on a buffer of K + 1 bytes: returns (code, text, reports)."""
    if K < 0:
        return -2, None, [TOO_LONG]
    nul = buffer.find(b"\0", 0, K + 1)
    if nul < 0:
        return -2, None, [TOO_LONG]
    c = Call(buffer[:nul])
    c.build_rows()
    if not c.kind_test():
        return -2, None, [UNKNOWN_TOKEN]
    c.mark_depths()
    r = c.loop()
    if r == "noprogress":
        return -2, None, [NO_PROGRESS]
    code, out = c.assemble(K)
    return code, out, ([TRUNCATED] if code == -1 else [])


if __name__ == "__main__":
    K = int(sys.argv[1]) if len(sys.argv) > 1 else 32767
    data = sys.stdin.buffer.read()
    code, text, reports = orvalt(data + b"\0", K)
    print(code)
    if text is not None:
        for line in text.split(b"\r\n"):
            print(repr(line))
    for r in reports:
        print(repr(r))
