#!/usr/bin/python3
"""Loads the SQLite extension orvalt into the sqlite3 shell and into
Python's sqlite3 module, and formats every row of a table with it.

Run with Debian's /usr/bin/python3, whose sqlite3 module can load
extensions: sqlite_test.py BUILD_DIR
"""

import os
import sqlite3
import subprocess
import sys

from common import (Checks, Tool, LITERAL_CRLF, MULTIBYTE, REFUSED, capacity_inside_character,
                    cut, demo_statements, same_but_literal_crlf, whole_prefix)


def statements():
    return demo_statements() + [s.encode() for s in MULTIBYTE] + REFUSED


def sql_literal(b: bytes):
    return f"CAST(x'{b.hex()}' AS TEXT)"


def shell(checks, tool, extension):
    """The sqlite3 shell: `.load`, then a table formatted row by row."""
    rows = statements()
    script = [f".load {extension}", "create table stmts(id integer primary key, sql text);"]
    script += [f"insert into stmts values({i}, {sql_literal(s)});" for i, s in enumerate(rows)]
    script += ["select id || ' ' || hex(orvalt_format(sql)) from stmts order by id;"]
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
    db.execute("update stmts set formatted = orvalt_format(sql)")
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
                 one("select typeof(orvalt_format(42))"), b"integer")
    checks.equal("module: refused blob stays blob",
                 one("select orvalt_format(x'68656c6c6f')"), b"hello")

    checks.check("module: a literal keeps its CR LF",
                 same_but_literal_crlf(one("select orvalt_format(?)", LITERAL_CRLF.decode()),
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
                 one("select orvalt_format(?)", long), long.encode())

    multibyte = MULTIBYTE[1].encode()
    full = tool.format(multibyte)
    capacity = capacity_inside_character(full, "utf-8")
    got = one("select orvalt_format(?, ?)", multibyte.decode(), capacity)
    checks.check("module: a cut keeps whole characters",
                 whole_prefix(got, cut(full, capacity), "utf-8"), f"got {got!r} of {full!r}")

    for bad in (0, -1, 32768, 1.5, "'many'"):
        try:
            one(f"select orvalt_format('select 1', {bad})")
            checks.check(f"module: capacity {bad} is an error", False)
        except sqlite3.OperationalError as e:
            checks.equal(f"module: capacity {bad} is an error", str(e),
                         "orvalt_format: the capacity is from 1 to 32767")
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
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
