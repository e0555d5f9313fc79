#!/usr/bin/python3
"""Loads the SQLite extension orvalt into the sqlite3 shell and into
Python's sqlite3 module, and formats every row of a table with it, in the
classic layout against the orvalt tool and in the modern one against the
layout examples and the layout's promises.

Run with Debian's /usr/bin/python3, whose sqlite3 module can load
extensions: sqlite_test.py BUILD_DIR
"""

import json
import os
import sqlite3
import subprocess
import sys

from common import (ROOT, Checks, Tool, LITERAL_CRLF, MULTIBYTE, REFUSED,
                    capacity_inside_character, cut, demo_statements, same_but_literal_crlf,
                    whole_prefix)

LAYOUT = os.path.join(ROOT, "tests", "data", "layout")


def statements():
    return demo_statements() + [s.encode() for s in MULTIBYTE] + REFUSED


def examples():
    """(input, layout) of each layout example: the .out.sql without its
    final LF is the text."""
    pairs = []
    for name in sorted(os.listdir(LAYOUT)):
        if name.endswith(".in.sql"):
            with open(os.path.join(LAYOUT, name), "rb") as f:
                given = f.read()
            with open(os.path.join(LAYOUT, name.replace(".in.", ".out.")), "rb") as f:
                pairs.append((given, f.read()[:-1]))
    return pairs


def without_space(b: bytes):
    return b"".join(b.split())


def sql_literal(b: bytes):
    return f"CAST(x'{b.hex()}' AS TEXT)"


def shell(checks, tool, extension):
    """The sqlite3 shell: `.load`, then a table formatted row by row."""
    rows = statements()
    script = [f".load {extension}", "create table stmts(id integer primary key, sql text);"]
    script += [f"insert into stmts values({i}, {sql_literal(s)});" for i, s in enumerate(rows)]
    script += ["select id || ' ' || hex(orvalt_format(sql, 'classic')) from stmts order by id;"]
    run = subprocess.run(["sqlite3", ":memory:"], input="\n".join(script).encode(),
                         capture_output=True, check=False)
    if not checks.check("shell: .load and select", run.returncode == 0 and not run.stderr,
                        run.stderr.decode(errors="replace")):
        return
    got = {}
    for line in run.stdout.decode().splitlines():
        i, _, h = line.partition(" ")
        got[int(i)] = bytes.fromhex(h)
    for i, s in enumerate(rows):
        checks.equal(f"shell: row {i} as the tool formats it", got.get(i), tool.format(s))

    # The modern layout, the default, on the examples.
    pairs = examples()
    script = [f".load {extension}", "create table ex(id integer primary key, sql text);"]
    script += [f"insert into ex values({i}, {sql_literal(s)});" for i, (s, _) in enumerate(pairs)]
    script += ["select id || ' ' || hex(orvalt_format(sql)) from ex order by id;"]
    run = subprocess.run(["sqlite3", ":memory:"], input="\n".join(script).encode(),
                         capture_output=True, check=False)
    got = dict((int(i), bytes.fromhex(h)) for i, _, h in
               (line.partition(" ") for line in run.stdout.decode().splitlines()))
    for i, (_, layout) in enumerate(pairs):
        checks.equal(f"shell: example {i + 1} in the modern layout", got.get(i), layout)


def module(checks, tool, extension):
    """Python's sqlite3 module: load_extension, then every function's path."""
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    db.enable_load_extension(False)
    db.text_factory = bytes

    rows = statements()
    db.execute("create table stmts(id integer primary key, sql text, formatted text)")
    db.executemany("insert into stmts(id, sql) values(?, ?)",
                   [(i, s.decode()) for i, s in enumerate(rows)])
    db.execute("update stmts set formatted = orvalt_format(sql, 'classic')")
    for i, formatted in db.execute("select id, formatted from stmts order by id"):
        checks.equal(f"module: row {i} as the tool formats it", formatted, tool.format(rows[i]))

    # Only a deterministic function may appear in an index or generated column.
    try:
        db.execute("create index by_formatted on stmts(orvalt_format(sql, 4095))")
        db.execute("alter table stmts add column g text "
                   "generated always as (orvalt_format(sql)) virtual")
        checks.check("module: deterministic (index, generated column)", True)
    except sqlite3.DatabaseError as e:
        checks.check("module: deterministic (index, generated column)", False, str(e))

    one = lambda sql, *args: db.execute(sql, args).fetchone()[0]
    checks.equal("module: NULL statement", one("select orvalt_format(NULL)"), None)
    checks.equal("module: NULL capacity", one("select orvalt_format('select 1', NULL)"), None)
    # A refusal hands back the value itself, type and all.
    checks.equal("module: refused integer stays integer",
                 one("select typeof(orvalt_format(42, 'classic'))"), b"integer")
    checks.equal("module: refused blob stays blob",
                 one("select orvalt_format(x'68656c6c6f', 'classic')"), b"hello")
    checks.equal("module: refused blob stays blob (type)",
                 one("select typeof(orvalt_format(x'68656c6c6f', 'classic'))"), b"blob")

    checks.check("module: a literal keeps its CR LF",
                 same_but_literal_crlf(one("select orvalt_format(?, 'classic')",
                                           LITERAL_CRLF.decode()),
                                       tool.format(LITERAL_CRLF)))

    # SQLite's own forms: "--" ends at LF only, /* */ does not nest.
    for name, sql in (("a lone CR inside a comment", "select 7 as a -- c\rfrom t, u"),
                      ("a comment that does not nest", "select /* /* */ 'a */ from t, x' as v")):
        checks.equal(f"module: sqlite dialect, {name}", one("select orvalt_format(?)", sql),
                     sql.encode())

    demo = demo_statements()[0]
    text = demo.decode()
    capacity = len(demo) + 20
    checks.equal("module: cut", one("select orvalt_format(?, ?)", text, capacity),
                 cut(tool.format(demo), capacity))
    checks.equal("module: longer than the capacity, unchanged",
                 one("select orvalt_format(?, ?)", text, len(demo) - 1), demo)
    long = "select a from t where " + " and ".join(f"c{i} = {i}" for i in range(4000))
    checks.equal("module: longer than 32767, unchanged",
                 one("select orvalt_format(?, 'classic')", long), long.encode())

    multibyte = MULTIBYTE[1].encode()
    full = tool.format(multibyte)
    capacity = capacity_inside_character(full, "utf-8")
    got = one("select orvalt_format(?, ?)", multibyte.decode(), capacity)
    checks.check("module: a cut keeps whole characters",
                 whole_prefix(got, cut(full, capacity), "utf-8"), f"got {got!r} of {full!r}")

    for bad in (0, -1, 32768, 1.5):
        try:
            one(f"select orvalt_format('select 1', {bad})")
            checks.check(f"module: capacity {bad} is an error", False)
        except sqlite3.OperationalError as e:
            checks.equal(f"module: capacity {bad} is an error", str(e),
                         "orvalt_format: the capacity is from 1 to 32767")
    # A text in the second place names a layout.
    bad_arguments = [
        ("'many'", "orvalt_format: the layout is 'modern' or 'classic'"),
        ("'Modern'", "orvalt_format: the layout is 'modern' or 'classic'"),
        ("4095, 80", "orvalt_format: the layout is 'modern' or 'classic'"),
        ("'modern', 0", "orvalt_format: the width is from 1 to 2147483647"),
        ("'modern', 2147483648", "orvalt_format: the width is from 1 to 2147483647"),
        ("'modern', 'wide'", "orvalt_format: the width is from 1 to 2147483647"),
        ("'classic', 0", "orvalt_format: the capacity is from 1 to 32767"),
        ("'classic', 32768", "orvalt_format: the capacity is from 1 to 32767"),
    ]
    for arguments, message in bad_arguments:
        try:
            one(f"select orvalt_format('select 1', {arguments})")
            checks.check(f"module: orvalt_format(sql, {arguments}) is an error", False)
        except sqlite3.OperationalError as e:
            checks.equal(f"module: orvalt_format(sql, {arguments}) is an error", str(e), message)
    db.close()


def modern(checks, tool, extension):
    """The modern layout, the default: the examples, the layout's promises,
    and the shapes that choose a layout, a width or a capacity."""
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    db.enable_load_extension(False)
    db.text_factory = bytes
    one = lambda sql, *args: db.execute(sql, args).fetchone()[0]

    for i, (given, layout) in enumerate(examples(), start=1):
        checks.equal(f"modern: example {i}", one("select orvalt_format(?)", given.decode()), layout)
        checks.equal(f"modern: example {i}, named", one("select orvalt_format(?, 'modern', 100)",
                                                        given.decode()), layout)

    # Every row: only whitespace changes, nothing around the text, a second
    # pass changes nothing; several statements in one value.
    rows = statements() + [b";\n\n".join(demo_statements()[:4])]
    for i, s in enumerate(rows):
        for width in (100, 30):
            text = one("select orvalt_format(?, 'modern', ?)", s.decode(), width)
            checks.check(f"modern: row {i} width {width}, only whitespace changes",
                         without_space(text) == without_space(s), repr(text[:200]))
            checks.check(f"modern: row {i} width {width}, nothing around the text",
                         text == text.strip(), repr(text[:80]))
            checks.equal(f"modern: row {i} width {width}, a second pass changes nothing",
                         one("select orvalt_format(?, 'modern', ?)", text.decode(), width), text)

    # The layout by name; 'classic' alone is the old one-argument call.
    demo = demo_statements()[0]
    checks.equal("modern: 'classic' is the tool's classic layout",
                 one("select orvalt_format(?, 'classic')", demo.decode()), tool.format(demo))
    capacity = len(demo) + 20
    checks.equal("modern: 'classic' with a capacity cuts as the capacity alone does",
                 one("select orvalt_format(?, 'classic', ?)", demo.decode(), capacity),
                 cut(tool.format(demo), capacity))
    checks.equal("modern: the default is modern at width 100",
                 one("select orvalt_format(?) = orvalt_format(?, 'modern', 100)",
                     demo.decode(), demo.decode()), 1)

    # No capacity: a statement far over 32767 bytes is laid out.
    long = "select " + ", ".join(f"c{i}" for i in range(20000)) + " from t"
    text = one("select orvalt_format(?)", long)
    checks.check("modern: a statement of 150 KB", without_space(text) == without_space(
        long.encode()) and len(text) >= len(long), f"{len(text)} bytes")

    # NUL bytes stay; a value that needs no change comes back as it was.
    nul = b"select 'a\0b', c from t"
    got = one(f"select hex(orvalt_format({sql_literal(nul)}))")
    checks.check("modern: a NUL byte is kept",
                 without_space(bytes.fromhex(got.decode())) == without_space(nul), got)
    checks.equal("modern: an integer stays an integer", one("select typeof(orvalt_format(42))"),
                 b"integer")
    checks.equal("modern: an empty text stays empty", one("select orvalt_format('')"), b"")
    checks.equal("modern: NULL width", one("select orvalt_format('select 1', 'modern', NULL)"),
                 None)

    try:
        db.execute("create table s(sql text, f text generated always as "
                   "(orvalt_format(sql, 'modern', 80)) virtual)")
        db.execute("create index by_layout on s(orvalt_format(sql, 'classic'))")
        checks.check("modern: deterministic in every shape", True)
    except sqlite3.DatabaseError as e:
        checks.check("modern: deterministic in every shape", False, str(e))
    db.close()


def shapes(checks, tool, extension):
    """orvalt_normalize and orvalt_fingerprint give what orvalt digest
    gives, in every dialect; NULL in, NULL out; deterministic."""
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(extension)
    db.enable_load_extension(False)
    one = lambda sql, *args: db.execute(sql, args).fetchone()[0]
    statements = [
        "select * from orders where id = 42 and name in ('a', 'b', 'c')",
        "SELECT a, -1.5e3 FROM t /* why */ WHERE b = 'x''y' AND c = X'ff' -- end",
        "insert into t values (1, 'a'), (2, 'b')",
        'select "Mixed", `b`, [c] from t where d = "e"',
    ]
    for dialect in ("standard", "mysql", "tsql", "sqlite"):
        out = subprocess.run([tool.bin, "digest", "--json", "--dialect", dialect],
                             input="\n".join(statements).encode(), capture_output=True,
                             check=True).stdout.decode()
        want = sorted((g["statement"], g["fingerprint"])
                      for g in (json.loads(line) for line in out.splitlines()))
        got = sorted((one("select orvalt_normalize(?, ?)", s, dialect),
                      one("select printf('%016x', orvalt_fingerprint(?, ?))", s, dialect))
                     for s in statements)
        checks.equal(f"shapes: normalize and fingerprint in {dialect}", got, want)
    checks.equal("shapes: SQLite's own forms by default",
                 one("select orvalt_fingerprint(?) = orvalt_fingerprint(?, 'sqlite')",
                     statements[1], statements[1]), 1)
    checks.equal("shapes: a fixed value", one("select printf('%016x', orvalt_fingerprint('select 1'))"),
                 "930a119d09f4476a")
    checks.equal("shapes: NULL", one("select orvalt_normalize(NULL) is null and "
                                     "orvalt_fingerprint('select 1', NULL) is null"), 1)
    try:
        one("select orvalt_fingerprint('select 1', 'oracle')")
        checks.check("shapes: an unknown dialect is an error", False)
    except sqlite3.OperationalError as e:
        checks.equal("shapes: an unknown dialect is an error", str(e),
                     "orvalt_fingerprint: the dialect is standard, mysql, tsql or sqlite")
    try:
        db.execute("create table s(sql text, shape int generated always as "
                   "(orvalt_fingerprint(sql)) virtual)")
        db.execute("create index by_shape on s(orvalt_fingerprint(sql, 'mysql'))")
        checks.check("shapes: deterministic", True)
    except sqlite3.DatabaseError as e:
        checks.check("shapes: deterministic", False, str(e))
    db.close()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    checks = Checks("sqlite extension")
    tool = Tool(build)
    extension = os.path.join(build, "extensions", "sqlite", "orvalt")
    if not checks.check("extension built", os.path.exists(extension + ".so"), extension + ".so"):
        return checks.summary()
    shell(checks, tool, extension)
    module(checks, tool, extension)
    modern(checks, tool, extension)
    shapes(checks, tool, extension)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
