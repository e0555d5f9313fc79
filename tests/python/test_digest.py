"""orvalt.normalize and orvalt.fingerprint: the same as orvalt digest, in
every dialect, for str and bytes."""

import json
import os
import subprocess

import pytest

import orvalt

STATEMENTS = [
    "select * from orders where id = 42 and name in ('a', 'b', 'c')",
    "SELECT a, -1.5e3 FROM t /* why */ WHERE b = 'x''y' AND c = X'ff' -- end",
    "insert into t values (1, 'Grüße'), (2, 'b')",
    'select "Mixed", `b`, [c] from t where d = "e"',
]


@pytest.mark.parametrize("dialect", orvalt.DIALECTS)
def test_as_the_tool(dialect):
    out = subprocess.run([os.environ.get("ORVALT_BIN", "orvalt"), "digest", "--json", "--dialect",
                          dialect], input="\n".join(STATEMENTS).encode(), capture_output=True,
                         check=True).stdout.decode()
    want = sorted((g["statement"], g["fingerprint"]) for g in map(json.loads, out.splitlines()))
    got = sorted((orvalt.normalize(s, dialect=dialect),
                  f"{orvalt.fingerprint(s, dialect=dialect):016x}") for s in STATEMENTS)
    assert got == want


def test_str_and_bytes():
    s = STATEMENTS[2]
    assert orvalt.normalize(s) == "insert into t values ($1, $2), ..."
    assert orvalt.normalize(s.encode()) == b"insert into t values ($1, $2), ..."
    assert orvalt.fingerprint(s) == orvalt.fingerprint(s.encode())
    assert orvalt.fingerprint("select 1") == 0x930A119D09F4476A
    assert orvalt.fingerprint("SELECT 2;") == orvalt.fingerprint("select 1")
    long = "select " + ", ".join(f"c{i} + {i}" for i in range(5000))
    assert orvalt.fingerprint(long) == orvalt.fingerprint(long.replace("+ 1", "+ 7"))


def test_errors():
    with pytest.raises(ValueError, match="unknown dialect"):
        orvalt.fingerprint("select 1", dialect="oracle")
    with pytest.raises(TypeError, match="sql must be str or bytes"):
        orvalt.normalize(42)
