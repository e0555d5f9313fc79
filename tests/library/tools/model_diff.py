#!/usr/bin/env python3
"""Differential test: liborvalt16.so (through ctypes) against orvalt_model.py,
a slow, literal model of the formatting rules, on the demo samples and on
many random SQL-like statements (fixed seeds, so every run checks the same
ones). The model knows quoted literals only, so the statements hold no line
break, comment, dollar quote or E'' string: the library protects those in
ways of its own, which tests/library/regions_test.cpp checks.

    python3 model_diff.py path/to/liborvalt16.so [count]
"""
import ctypes
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvalt_model as model  # noqa: E402

lib = ctypes.CDLL(sys.argv[1])
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
lib.ORVALT.argtypes = [ctypes.c_char_p, ctypes.c_int16, ctypes.c_char_p, ctypes.c_int16,
                       ctypes.c_int16]
lib.ORVALT.restype = ctypes.c_int16
HOOK = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
lib.ORVALTBEEPHOOK.argtypes = [HOOK, ctypes.c_void_p]
beeps = []
hook = HOOK(lambda context: beeps.append(1))
lib.ORVALTBEEPHOOK(hook, None)

TOKENS = ["select ", "from ", "where ", "group by ", "having ", "union ", "insert ", "update ",
          "set ", "delete ", "create ", "order by ", "values", ",", ", ", " and ", " or ", "(",
          ")", "( ", "(select ", "'", '"', "''", "a", "b1", "x=1", " ", "  ", "\t",
          "'s, and '", '"q,r"', "count(*)", "in ", "SELECT ", "From ", "AND ", "Or "]
STARTS = ["select ", "update ", "insert ", "delete ", "(select ", "  select ", "create "]


def statement(r, longest):
    s = "".join(r.choice(TOKENS) for _ in range(r.randint(1, longest)))
    if r.random() < 0.7:
        s = r.choice(STARTS) + s
    return s.encode("latin-1")


failures = 0


def check(s, k, errlen=1023):
    global failures
    buf = ctypes.create_string_buffer(s, k + 1)
    err = ctypes.create_string_buffer(max(errlen, 0) + 1)
    del beeps[:]
    code = lib.ORVALT(buf, k, err, errlen, 0)
    mcode, mtext, mreports = model.orvalt(s + b"\0", k)
    expected_err = b"".join(mreports)[:errlen]
    ok = (code == mcode and (code == -2 and buf.raw[:len(s)] == s or buf.value == mtext)
          and err.value == expected_err and len(beeps) == len(mreports))
    if not ok:
        failures += 1
        if failures <= 10:
            print(f"DIFFERENT at liSQLLen {k}, liErrorLen {errlen}: {s!r}")
            print(f"  library: {code} {buf.value!r} {err.value!r} beeps {len(beeps)}")
            print(f"  model:   {mcode} {mtext!r} {expected_err!r}")


demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "demo")
for i in range(1, 11):
    with open(os.path.join(demo, f"{i:02d}.sql"), "rb") as f:
        s = f.read()
    for k in (4095, 32767, len(s), len(s) + 1, len(s) + 2, len(s) + 40, len(s) + 400):
        check(s, min(k, 32767))

r = random.Random(20261222)
for n in range(count):
    s = statement(r, 40 if n % 10 else 400)
    k = min(32767, r.choice([len(s) + r.randint(0, 300), 32767, len(s)]))
    check(s, k, r.choice([1023, 1023, 1023, 0, 1, 20, 150]))

print(f"model_diff: {count} random statements and the demo samples, {failures} different")
sys.exit(1 if failures else 0)
