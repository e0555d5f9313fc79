#!/usr/bin/python3
"""Starts a throwaway PostgreSQL 15 cluster with the extension orvalt
installed into a temporary extension_destdir, and checks every function
against the orvalt tool: NULL input, refusals, cuts, multibyte text in
several server encodings, pg_stat_statements, error positions that the
server itself reports, and a parallel query over 100,000 statements. Then
version 1.1's layouts against the layout examples, which call gives which
layout, and an update from version 1.0 under an index, a generated column
and a view over the classic text.

Runs as root: the cluster belongs to an unprivileged user made for it, and
listens on a Unix socket in its temporary folder only. The cluster and the
folder are removed at the end, whatever happens.

Usage: postgresql_test.py BUILD_DIR
"""

import csv
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from common import (Checks, Tool, LITERAL_CRLF, MULTIBYTE, REFUSED, ROOT, TOO_LONG, TRUNCATED,
                    UNKNOWN, capacity_inside_character, cut, demo_statements,
                    same_but_literal_crlf, whole_prefix)

PG_BIN = "/usr/lib/postgresql/15/bin"
LAYOUT_DATA = os.path.join(ROOT, "tests", "data", "layout")
USER = "orvalt-pgtest"
ROWS = 100_000


def cluster_user():
    """The server refuses to run as root: root makes a user for it."""
    if os.geteuid() != 0:
        return pwd.getpwuid(os.geteuid()).pw_name
    try:
        pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        USER], check=False)
        pwd.getpwnam(USER)  # made by us or by a run beside us
    return USER


class Cluster:
    def __init__(self, build):
        self.user = cluster_user()
        self.dir = tempfile.mkdtemp(prefix="orvalt-pg-")
        os.chmod(self.dir, 0o755)
        self.data = os.path.join(self.dir, "data")
        self.socket = os.path.join(self.dir, "socket")
        self.log = os.path.join(self.dir, "server.log")
        self.destdir = os.path.join(self.dir, "install")
        self.started = False
        os.mkdir(self.socket)
        user = pwd.getpwnam(self.user)
        for path in (self.dir, self.socket):
            os.chown(path, user.pw_uid, user.pw_gid)
        subprocess.run(["cmake", "--install", build, "--component", "postgresql"],
                       env={**os.environ, "DESTDIR": self.destdir}, check=True,
                       stdout=subprocess.DEVNULL)
        self.as_user([f"{PG_BIN}/initdb", "-D", self.data, "-U", "postgres", "--auth=trust",
                      "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"])
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"""
listen_addresses = ''
unix_socket_directories = '{self.socket}'
extension_destdir = '{self.destdir}'
shared_preload_libraries = 'pg_stat_statements'
pg_stat_statements.track = all
max_worker_processes = 16
max_parallel_workers = 8
fsync = off
lc_messages = 'C'
""")

    def as_user(self, argv, check=True):
        if os.geteuid() == 0:
            argv = ["runuser", "-u", self.user, "--"] + argv
        subprocess.run(argv, check=check, stdout=subprocess.DEVNULL, stderr=None if check else
                       subprocess.DEVNULL)

    def start(self):
        self.as_user([f"{PG_BIN}/pg_ctl", "start", "-w", "-D", self.data, "-l", self.log])
        self.started = True

    def remove(self):
        if self.started:
            self.as_user([f"{PG_BIN}/pg_ctl", "stop", "-w", "-m", "immediate", "-D", self.data],
                         check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def psql(self, sql, db="postgres", check=True, user="postgres"):
        """Runs `sql`; returns (rows of tab-separated fields, error text)."""
        run = subprocess.run([f"{PG_BIN}/psql", "-X", "-q", "-A", "-t", "-F", "\t",
                              "-v", "ON_ERROR_STOP=1", "-h", self.socket, "-U", user,
                              "-d", db], input=sql.encode(), capture_output=True, check=False)
        error = run.stderr.decode(errors="replace")
        if check and run.returncode != 0:
            raise RuntimeError(f"psql failed: {error}\n{sql[:2000]}")
        rows = [line.split("\t") for line in run.stdout.decode().splitlines()]
        return rows, (error if run.returncode != 0 else "")

    def value(self, sql, db="postgres"):
        rows, _ = self.psql(sql, db)
        return rows[0][0] if rows else None

    def log_text(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()


def literal(statement: bytes, encoding="UTF8"):
    """The statement as a text value of the server, whatever its bytes."""
    return f"convert_from('\\x{statement.hex()}'::bytea, '{encoding}')"


def raw(expr, encoding="UTF8"):
    """A text expression as the hex of its bytes in the server encoding."""
    return f"encode(convert_to({expr}, '{encoding}'), 'hex')"


def formatted_on(cluster, statement: bytes, args="", db="postgres", encoding="UTF8"):
    h = cluster.value(f"select coalesce({raw(f'orvalt_format({literal(statement, encoding)}{args})', encoding)}, 'NULL')", db)
    return None if h == "NULL" else bytes.fromhex(h)


def check_format(checks, cluster, tool):
    cases = [(f"demo {i + 1:02d}", s) for i, s in enumerate(demo_statements())]
    cases += [(f"multibyte {i + 1}", s.encode()) for i, s in enumerate(MULTIBYTE)]
    cases += [(f"refused {i + 1}", s) for i, s in enumerate(REFUSED)]
    for name, statement in cases:
        checks.equal(f"orvalt_format: {name}", formatted_on(cluster, statement),
                     tool.format(statement))
    for name, statement in cases[:3] + cases[-3:]:
        checks.equal(f"orvalt_format(capacity 4095, tsql): {name}",
                     formatted_on(cluster, statement, ", 4095, 'tsql'"),
                     tool.format(statement, 4095))
    checks.equal("orvalt_format: a known text",
                 formatted_on(cluster, b"select a,b from t where x=1 and y=2"),
                 b"select a,\n       b \nfrom t \nwhere x=1 \n      and y=2")
    for name, statement in cases[-len(REFUSED):]:
        checks.equal(f"orvalt_format: {name} is unchanged", formatted_on(cluster, statement),
                     statement)

    checks.check("orvalt_format: a literal keeps its CR LF",
                 same_but_literal_crlf(formatted_on(cluster, LITERAL_CRLF),
                                       tool.format(LITERAL_CRLF)))
    demo = demo_statements()[0]
    checks.equal("orvalt_format: cut", formatted_on(cluster, demo, f", {len(demo) + 20}"),
                 cut(tool.format(demo), len(demo) + 20))
    checks.equal("orvalt_format: one byte over the capacity, unchanged",
                 formatted_on(cluster, demo, f", {len(demo) - 1}"), demo)
    long = ("select a from t where " +
            " and ".join(f"c{i} = {i}" for i in range(4000))).encode()
    checks.equal("orvalt_format: longer than 32767, unchanged", formatted_on(cluster, long), long)
    full = tool.format(MULTIBYTE[1].encode())
    capacity = capacity_inside_character(full, "utf-8")
    got = formatted_on(cluster, MULTIBYTE[1].encode(), f", {capacity}")
    checks.check("orvalt_format: a cut keeps whole characters",
                 whole_prefix(got, cut(full, capacity), "utf-8"), f"got {got!r} of {full!r}")


def check_nulls_and_errors(checks, cluster):
    nulls = {
        "orvalt_format(NULL)": "select orvalt_format(NULL) is null",
        "orvalt_format(NULL, 100)": "select orvalt_format(NULL, 100) is null",
        "orvalt_format(sql, NULL)": "select orvalt_format('select 1', NULL) is null",
        "orvalt_format(sql, 100, NULL)": "select orvalt_format('select 1', 100, NULL) is null",
        "orvalt_check(NULL)": "select count(*) = 0 from orvalt_check(NULL)",
        "orvalt_locate(NULL, 1)": "select count(*) = 0 from orvalt_locate(NULL, 1)",
        "orvalt_locate(sql, NULL)": "select count(*) = 0 from orvalt_locate('select 1', NULL)",
        "orvalt_format(NULL, 'modern')": "select orvalt_format(NULL, 'modern') is null",
        "orvalt_format(sql, NULL::text)": "select orvalt_format('select 1', NULL::text) is null",
        "orvalt_format(sql, 'modern', NULL::int)":
            "select orvalt_format('select 1', 'modern', NULL::int) is null",
        "orvalt_format(sql, 'modern', 100, NULL)":
            "select orvalt_format('select 1', 'modern', 100, NULL) is null",
        "orvalt_check(NULL, 'modern')": "select count(*) = 0 from orvalt_check(NULL, 'modern')",
        "orvalt_locate(sql, 1, NULL)":
            "select count(*) = 0 from orvalt_locate('select 1', 1, NULL)",
        "orvalt_locate(sql, NULL, 'modern')":
            "select count(*) = 0 from orvalt_locate('select 1', NULL, 'modern')",
    }
    for name, sql in nulls.items():
        checks.equal(f"NULL in, nothing out: {name}", cluster.value(sql), "t")
    errors = {
        "select orvalt_format('select 1', 0)": "capacity 0 is out of range",
        "select orvalt_format('select 1', 32768)": "capacity 32768 is out of range",
        "select * from orvalt_check('select 1', -5)": "capacity -5 is out of range",
        "select orvalt_format('select 1', 100, 'oracle')": 'unknown dialect "oracle"',
        "select orvalt_format('select 1', 'fancy')": 'unknown layout "fancy"',
        "select orvalt_format('select 1', layout => 'Modern')": 'unknown layout "Modern"',
        "select orvalt_format('select 1', '')": 'unknown layout ""',
        "select * from orvalt_locate('select 1', 1, 'tabular')": 'unknown layout "tabular"',
        "select orvalt_format('select 1', 'modern', 0)": "width 0 is out of range",
        "select orvalt_format('select 1', layout => 'modern', width => -1)":
            "width -1 is out of range",
        "select orvalt_format('select 1', 'classic', 0)": "width 0 is out of range",
        "select * from orvalt_check('select 1', 'modern', 0)": "width 0 is out of range",
        "select * from orvalt_locate('select 1', 1, 'modern', -2147483648)":
            "width -2147483648 is out of range",
        "select * from orvalt_check('select 1', 'modern', 100, 'oracle')":
            'unknown dialect "oracle"',
        "select * from orvalt_locate('select 1', 1, 'modern', dialect => 'x')":
            'unknown dialect "x"',
    }
    for sql, message in errors.items():
        _, error = cluster.psql(sql, check=False)
        checks.check(f"error: {sql}", f"ERROR:  {message}" in error, error)
    for sql, told in [
        ("select orvalt_format('select 1', 100, 'x')", "HINT:  The dialects are standard, mysql, tsql, sqlite."),
        ("select orvalt_format('select 1', 'x')", "HINT:  The layouts are modern, classic."),
        ("select orvalt_format('select 1', 'modern', 0)",
         "DETAIL:  The width is 1 column or more."),
    ]:
        _, error = cluster.psql(sql, check=False)
        checks.check(f"error: {sql} says {told}", told in error, error)


def check_check(checks, cluster, tool):
    def answer(statement, args=""):
        rows, _ = cluster.psql(
            f"select code, {raw('formatted')}, array_length(reports, 1), "
            f"{raw('array_to_string(reports, chr(31))')} "
            f"from orvalt_check({literal(statement)}{args})")
        code, text, count, reports = rows[0]
        return (int(code), bytes.fromhex(text), int(count or 0),
                bytes.fromhex(reports).decode().split("\x1f") if reports else [])

    ab = b"select a,b from t"
    checks.equal("orvalt_check: formatted", answer(ab), (0, tool.format(ab), 0, []))
    checks.equal("orvalt_check: refused", answer(REFUSED[1]), (-2, REFUSED[1], 1, [UNKNOWN]))
    demo = demo_statements()[0]
    checks.equal("orvalt_check: cut", answer(demo, f", {len(demo) + 20}"),
                 (-1, cut(tool.format(demo), len(demo) + 20), 1, [TRUNCATED]))
    checks.equal("orvalt_check: too long", answer(demo, f", {len(demo) - 1}"),
                 (-2, demo, 1, [TOO_LONG]))
    multi = MULTIBYTE[0].encode()
    checks.equal("orvalt_check: multibyte, mysql", answer(multi, ", 32767, 'mysql'"),
                 (0, tool.format(multi), 0, []))


def check_encodings(checks, cluster, tool):
    """The engine touches only ASCII bytes, which are ASCII characters in
    every server encoding: the formatted bytes are the tool's."""
    samples = {
        "EUC_JP": [MULTIBYTE[1], "select 'ｶﾀｶﾅ', 表 from 表 where 表.列 = '値' and x = 1"],
        "LATIN1": [MULTIBYTE[0], "select 'Ærø', ñ from tàble where é = 'ü' or ß = 1"],
        "WIN1251": ["select 'Москва', имя, (select max(год) from даты where даты.город = г.имя) "
                    "from города г where население > 1000000 and страна = 'RU'",
                    "delete from города where имя = 'Тверь' or население < 100"],
        "SQL_ASCII": [MULTIBYTE[1], MULTIBYTE[2]],
    }
    python = {"EUC_JP": "euc_jp", "LATIN1": "latin-1", "WIN1251": "cp1251", "SQL_ASCII": "utf-8"}
    for encoding, statements in samples.items():
        db = f"enc_{encoding.lower()}"
        cluster.psql(f"create database {db} template template0 encoding '{encoding}' "
                     "locale 'C'")
        cluster.psql("create extension orvalt", db)
        for i, s in enumerate(statements):
            b = s.encode(python[encoding])
            transport = "UTF8" if encoding == "SQL_ASCII" else encoding
            got = formatted_on(cluster, b, db=db, encoding=transport)
            checks.equal(f"{encoding}: statement {i + 1} as the tool formats its bytes", got,
                         tool.format(b))
        full = tool.format(statements[0].encode(python[encoding]))
        capacity = capacity_inside_character(full, python[encoding])
        if capacity is not None and encoding != "SQL_ASCII":
            got = formatted_on(cluster, statements[0].encode(python[encoding]), f", {capacity}",
                               db=db, encoding=encoding)
            checks.check(f"{encoding}: a cut keeps whole characters",
                         whole_prefix(got, cut(full, capacity), python[encoding]),
                         f"{got!r} of {full!r}")


def check_trusted(checks, cluster, tool):
    """A database owner without superuser rights may create the extension."""
    cluster.psql("create role app login; create database app_db owner app")
    rows, error = cluster.psql("create extension orvalt; select orvalt_format('select a,b from t')",
                               db="app_db", user="app", check=False)
    checks.check("trusted: a database owner creates it and formats",
                 not error and "\n".join(r[0] for r in rows).encode() ==
                 tool.format(b"select a,b from t"), error + repr(rows))


def check_pg_stat_statements(checks, cluster, tool):
    cluster.psql("create extension pg_stat_statements; select pg_stat_statements_reset()")
    cluster.psql("""
create table orders(id int, customer int, total numeric, placed date);
insert into orders select g, g % 10, g * 1.5, date '2026-01-01' + g % 300 from generate_series(1, 100) g;
select id, total from orders where customer = 3 and total > 10 order by total;
select customer, sum(total) from orders where placed > '2026-03-01' group by customer having sum(total) > 100;
select o.id, (select max(total) from orders i where i.customer = o.customer) from orders o where o.id < 5;
update orders set total = total + 1 where id = 7 and customer = 7;
""")
    rows, _ = cluster.psql(
        f"select {raw('query')}, {raw('orvalt_format(query)')} from pg_stat_statements "
        "where query ~* '^(select|update|insert) .*orders'")
    checks.check("pg_stat_statements: the queries are there", len(rows) >= 4, repr(rows))
    broken = 0
    for query, formatted in rows:
        q, f = bytes.fromhex(query), bytes.fromhex(formatted)
        checks.equal(f"pg_stat_statements: {q[:50]!r}", f, tool.format(q))
        broken += b"\n" in f
    checks.check("pg_stat_statements: the queries were broken into lines", broken >= 4)
    rows, error = cluster.psql("SELECT orvalt_format(query) FROM pg_stat_statements", check=False)
    checks.check("pg_stat_statements: every query formats", not error and len(rows) >= 4, error)
    # The server's own query texts, constants as $n: one shape per query id.
    rows, _ = cluster.psql(
        "select count(*), count(distinct orvalt_fingerprint(query)) from pg_stat_statements "
        "where query ~* '^(select|update|insert) .*orders'")
    checks.check("pg_stat_statements: one fingerprint per query id",
                 rows and int(rows[0][0]) >= 4 and rows[0][0] == rows[0][1], repr(rows))


def check_digest(checks, cluster, tool):
    """orvalt_normalize and orvalt_fingerprint give what orvalt digest gives,
    in every dialect."""
    statements = [
        "select * from orders where id = 42 and name in ('a', 'b', 'c')",
        "SELECT a, -1.5e3 FROM t /* why */ WHERE b = E'x\\'y' AND c = $$z$$",
        "insert into t values (1, 'a'), (2, 'b') -- two rows",
        "select \"Mixed\", `b`, [c] from t where d = \"e\"",
    ]
    for dialect in ("standard", "mysql", "tsql", "sqlite"):
        line = "\n".join(statements).encode()
        out = subprocess.run([tool.bin, "digest", "--json", "--dialect", dialect], input=line,
                             capture_output=True, check=True).stdout.decode()
        want = sorted((g["statement"], g["fingerprint"])
                      for g in (json.loads(l) for l in out.splitlines()))
        values = ", ".join(f"({literal(s.encode())})" for s in statements)
        rows, _ = cluster.psql(
            f"select orvalt_normalize(q, '{dialect}'), "
            f"lpad(to_hex(orvalt_fingerprint(q, '{dialect}')), 16, '0') "
            f"from (values {values}) v(q)")
        checks.equal(f"digest: normalize and fingerprint in {dialect}",
                     sorted((r[0], r[1]) for r in rows), want)
    rows, error = cluster.psql("select orvalt_fingerprint('select 1', 'oracle')", check=False)
    checks.check("digest: an unknown dialect is an error", "unknown dialect" in error, error)
    checks.equal("digest: a fixed value", cluster.value(
        "select to_hex(orvalt_fingerprint('select 1'))"), "930a119d09f4476a")


def locate(cluster, statement: bytes, position, db="postgres", encoding="UTF8", args=""):
    rows, _ = cluster.psql(f"select line, col from orvalt_locate({literal(statement, encoding)}, "
                           f"{position}{args})", db)
    return tuple(int(v) for v in rows[0]) if rows else None


# Statements the server rejects, each at a token it names.
BROKEN = [
    "select 'Grüße', größe, (select max(x) from t where y = = 2) from t where a = 1",
    "select 名前, 住所 from 顧客 where 都市 = '東京' and 年齢 > 20 order by 名前 limit limit",
    "select a, b from t where c = 1 and d = (select e frum u)",
]


def server_error(cluster, statement):
    """The token and the character position of the server's syntax error
    for `statement`, from its log; None when it logged none."""
    cluster.psql(statement, check=False)
    found = re.findall(r'at or near "([^"]*)" at character (\d+)', cluster.log_text())
    return (found[-1][0], int(found[-1][1])) if found else None


def names_token(text: str, at, token):
    """Whether line and column `at` of `text` is where `token` starts."""
    lines = text.split("\n")
    return at is not None and 0 < at[0] <= len(lines) and lines[at[0] - 1][at[1] - 1:].startswith(token)


def check_locate(checks, cluster, tool):
    if locate(cluster, b"select a from t where b = 1", 23) is None:
        checks.skip("orvalt_locate", "the engine keeps no position map yet "
                    "(orvalt_locate('select a from t where b = 1', 23) found nothing)")
        return
    # A token's first character in the statement lies where that token
    # starts in the formatted text: line and column, counted in characters.
    for encoding, python, db in (("UTF8", "utf-8", "postgres"), ("EUC_JP", "euc_jp", "enc_euc_jp")):
        for s in [MULTIBYTE[1], "select 'ä', 名 from t where x = '東京' and zz_mark = 2"]:
            marker = "zz_mark" if "zz_mark" in s else "年齢"
            position = s.index(marker) + 1
            text = tool.format(s.encode(python)).decode(python)
            before = text[:text.index(marker)]
            want = (before.count("\n") + 1, len(before) - (before.rfind("\n") + 1) + 1)
            checks.equal(f"orvalt_locate {encoding}: {marker} in {s[:30]!r}",
                         locate(cluster, s.encode(python), position, db, encoding), want)
    for position in (0, -3, 10_000):
        checks.equal(f"orvalt_locate: position {position} is outside",
                     locate(cluster, b"select a from t", position), None)

    # Positions as the server reports them, for errors it found itself.
    for statement in BROKEN:
        found = server_error(cluster, statement)
        if not checks.check(f"server position for {statement[:40]!r}", found is not None):
            continue
        near, position = found
        at = locate(cluster, statement.encode(), position)
        text = tool.format(statement.encode()).decode()
        checks.check(f"orvalt_locate: the server's position {position} names {near!r}",
                     names_token(text, at, near), f"{at} in {text!r}")


def layout_examples():
    """(name, input, the modern layout's text): the text is NN.out.sql
    without its final line end, which the tool adds and a function does not."""
    examples = []
    for name in sorted(os.listdir(LAYOUT_DATA)):
        if name.endswith(".in.sql"):
            number = name[:-len(".in.sql")]
            with open(os.path.join(LAYOUT_DATA, name), "rb") as f:
                source = f.read()
            with open(os.path.join(LAYOUT_DATA, number + ".out.sql"), "rb") as f:
                laid_out = f.read()
            assert laid_out.endswith(b"\n") and not laid_out.endswith(b"\n\n"), name
            examples.append((number, source, laid_out[:-1]))
    assert len(examples) >= 10, LAYOUT_DATA
    return examples


def without_space(text: bytes):
    return re.sub(rb"\s+", b"", text)


def call_on(cluster, call, db="postgres"):
    """The hex of what a text expression gives, or the error."""
    rows, error = cluster.psql(f"select coalesce({raw(call)}, 'NULL')", db, check=False)
    if error:
        return None, error
    return (None if rows[0][0] == "NULL" else bytes.fromhex(rows[0][0])), ""


def check_layouts(checks, cluster, tool):
    examples = layout_examples()
    for name, source, laid_out in examples:
        checks.equal(f"modern: example {name}",
                     formatted_on(cluster, source, ", layout => 'modern'"), laid_out)

    # Which call gives which layout: every call of version 1.0, and the
    # positional forms among them, stay classic.
    _, source, laid_out = examples[0]
    s = literal(source)
    layouts = {"classic": tool.format(source), "modern": laid_out}
    checks.check("the two layouts differ on the example", layouts["classic"] != laid_out)
    for call, layout in [
        (f"orvalt_format({s})", "classic"),
        (f"orvalt_format(sql => {s})", "classic"),
        (f"orvalt_format({s}::varchar)", "classic"),
        (f"orvalt_format({s}, 32767)", "classic"),
        (f"orvalt_format({s}, 32767, 'standard')", "classic"),
        (f"orvalt_format({s}, capacity => 32767, dialect => 'standard')", "classic"),
        (f"(select formatted from orvalt_check({s}))", "classic"),
        (f"(select formatted from orvalt_check({s}, 32767))", "classic"),
        (f"orvalt_format({s}, 'classic')", "classic"),
        # The width is the modern layout's; the classic one has none.
        (f"orvalt_format({s}, layout => 'classic', width => 20)", "classic"),
        (f"orvalt_format({s}, 'modern')", "modern"),
        (f"orvalt_format({s}, layout => 'modern')", "modern"),
        (f"orvalt_format({s}, layout => 'modern', width => 100)", "modern"),
        (f"orvalt_format({s}, 'modern', 100, 'standard')", "modern"),
        (f"orvalt_format({s}, dialect => 'standard', layout => 'modern')", "modern"),
        (f"orvalt_format({s}, (select 'modern'::text))", "modern"),
        (f"(select formatted from orvalt_check({s}, 'modern'))", "modern"),
        (f"(select formatted from orvalt_check({s}, layout => 'classic'))", "classic"),
    ]:
        got, error = call_on(cluster, call)
        checks.equal(f"{layout}: {call.replace(s, 'sql')}", (got, error), (layouts[layout], ""))

    # The dialect decides what protects text: `names` keep their commas in
    # mysql only, [names] in tsql only.
    protected = b"select `a,b`, [c,d] from t"
    for dialect, kept, laid_out in (("mysql", b"`a,b`", b"[c,d]"), ("tsql", b"[c,d]", b"`a,b`")):
        got = formatted_on(cluster, protected, f", 'modern', dialect => '{dialect}'")
        checks.check(f"modern {dialect}: keeps {kept.decode()}, lays out {laid_out.decode()}",
                     got is not None and kept in got and laid_out not in got, repr(got))

    # orvalt_check counts the modern layout's statements; the classic
    # layout's row leaves the counts NULL.
    def counts(statement, args):
        rows, _ = cluster.psql(
            f"select code, {raw('formatted')}, cardinality(reports), "
            f"coalesce(statements::text, 'NULL'), coalesce(unchanged::text, 'NULL') "
            f"from orvalt_check({literal(statement)}{args})")
        code, text, reports, statements, unchanged = rows[0]
        return int(code), bytes.fromhex(text), int(reports), statements, unchanged

    several = next(e for e in examples if e[1].count(b";") >= 2)
    checks.equal(f"orvalt_check modern: example {several[0]}'s statements",
                 counts(several[1], ", 'modern'"), (0, several[2], 0, "2", "0"))
    passed = b"alter table t add c int; select a,b from t"
    got = counts(passed, ", 'modern'")
    checks.equal("orvalt_check modern: an ALTER is passed through and counted",
                 (got[0], got[2], got[3], got[4]), (0, 0, "2", "1"))
    checks.check("orvalt_check modern: the ALTER as it was",
                 got[1].startswith(b"alter table t add c int;"), repr(got[1]))
    checks.equal("orvalt_check classic: no counts", counts(source, ", 'classic'"),
                 (0, tool.format(source), 0, "NULL", "NULL"))

    # The width: a narrower one breaks more; any width changes whitespace
    # only, leaves no blank at a line's end, and a second call changes
    # nothing.
    def lines_at(width):
        got = formatted_on(cluster, source, f", 'modern', {width}")
        return got.count(b"\n") + 1
    checks.check("modern: width 60 breaks more lines than 100", lines_at(60) > lines_at(100))
    for name, statement, _ in examples[:5]:
        for width in (1, 40, 100, 2147483647):
            got = formatted_on(cluster, statement, f", 'modern', {width}")
            checks.equal(f"modern width {width}: example {name} changes whitespace only",
                         without_space(got), without_space(statement))
            checks.check(f"modern width {width}: example {name} has no blank at a line's end",
                         not re.search(rb"[ \t]\n", got), repr(got))
            checks.equal(f"modern width {width}: example {name} formatted again is the same",
                         formatted_on(cluster, got, f", 'modern', {width}"), got)

    # No capacity: a text longer than the classic layout's largest one.
    long = ("select * from t where k in (" + ", ".join(str(i) for i in range(8000)) +
            ")").encode()
    got = counts(long, ", 'modern'")
    checks.check("modern: longer than 32767 bytes, laid out",
                 len(long) > 32767 and got[0] == 0 and got[2] == 0 and b"\n" in got[1] and
                 without_space(got[1]) == without_space(long), repr(got[:1] + got[2:]))
    checks.equal("classic in version 1.1: longer than 32767 bytes, refused",
                 formatted_on(cluster, long, ", 'classic'"), long)

    # Error positions in the modern text: a word of each example where it
    # stands in the expected text, and the server's own positions.
    for name, statement, text in examples:
        words = re.findall(rb"[a-z_][a-z_0-9]*", statement)
        unique = [w for w in words if words.count(w) == 1 and len(re.findall(
            rb"\b" + w + rb"\b", text)) == 1]
        if not checks.check(f"modern locate: example {name} has a word once", bool(unique)):
            continue
        word = unique[-1]
        position = re.search(rb"\b" + word + rb"\b", statement).start() + 1
        before = text[:re.search(rb"\b" + word + rb"\b", text).start()]
        want = (before.count(b"\n") + 1, len(before) - (before.rfind(b"\n") + 1) + 1)
        checks.equal(f"modern locate: {word.decode()} of example {name}",
                     locate(cluster, statement, position, args=", layout => 'modern'"), want)
    for statement in BROKEN:
        found = server_error(cluster, statement)
        if not checks.check(f"modern: server position for {statement[:40]!r}", found is not None):
            continue
        near, position = found
        at = locate(cluster, statement.encode(), position, args=", 'modern'")
        text = formatted_on(cluster, statement.encode(), ", 'modern'").decode()
        checks.check(f"modern locate: the server's position {position} names {near!r}",
                     names_token(text, at, near), f"{at} in {text!r}")
    s = "select 'ä', 名 from t where x = '東京' and zz_mark = 2"
    text = formatted_on(cluster, s.encode("euc_jp"), ", 'modern'", "enc_euc_jp",
                        "EUC_JP").decode("euc_jp")
    at = locate(cluster, s.encode("euc_jp"), s.index("zz_mark") + 1, "enc_euc_jp", "EUC_JP",
                ", 'modern'")
    checks.check("modern locate EUC_JP: columns in the server's characters",
                 names_token(text, at, "zz_mark"), f"{at} in {text!r}")

    # Other server encodings: the bytes beyond ASCII stay as they were.
    for db, encoding, python, statement in [
        ("enc_latin1", "LATIN1", "latin-1", MULTIBYTE[0]),
        ("enc_euc_jp", "EUC_JP", "euc_jp", MULTIBYTE[1]),
        ("enc_win1251", "WIN1251", "cp1251", "select 'Москва', имя from города where х = 1"),
    ]:
        b = statement.encode(python)
        got = formatted_on(cluster, b, ", 'modern'", db, encoding)
        checks.equal(f"modern {encoding}: whitespace only", without_space(got), without_space(b))


def extension_functions(cluster, db):
    """Each function of the extension as the catalog describes it, its
    owner aside."""
    rows, _ = cluster.psql("""
select p.oid::regprocedure, pg_get_function_arguments(p.oid), pg_get_function_result(p.oid),
       p.provolatile, p.proparallel, p.proisstrict, p.proretset, p.prorows, p.procost,
       p.prosrc, p.probin, coalesce(obj_description(p.oid, 'pg_proc'), '')
from pg_proc p
join pg_depend d on d.classid = 'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e'
join pg_extension e on e.oid = d.refobjid and e.extname = 'orvalt'
order by 1""", db)
    return {r[0]: tuple(r[1:]) for r in rows}


def check_update(checks, cluster, tool):
    """Version 1.0 installed by a database owner, an index, a generated
    column and a view over its classic text, then the update to 1.1."""
    fresh = extension_functions(cluster, "postgres")
    old_calls = {"orvalt_format(text)", "orvalt_format(text,integer,text)",
                 "orvalt_check(text,integer,text)", "orvalt_locate(text,integer)"}
    new_calls = {"orvalt_format(text,text,integer,text)", "orvalt_check(text,text,integer,text)",
                 "orvalt_locate(text,integer,text,integer,text)", "orvalt_normalize(text,text)",
                 "orvalt_fingerprint(text,text)"}
    checks.equal("1.1: the version CREATE EXTENSION installs",
                 cluster.value("select extversion from pg_extension where extname = 'orvalt'"),
                 "1.1")
    checks.equal("1.1: the functions", set(fresh), old_calls | new_calls)
    checks.equal("1.1: every function immutable, parallel safe and strict",
                 {name: f[2:5] for name, f in fresh.items()},
                 {name: ("i", "s", "t") for name in fresh})

    db = "update_db"  # owned by the role that check_trusted made
    cluster.psql(f"create database {db} owner app")
    statements = demo_statements() + [s.encode() for s in MULTIBYTE] + REFUSED
    statements += [e[1] for e in layout_examples()]
    setup = "\n".join([
        "create extension orvalt version '1.0';",
        "create table audit(id int primary key, sql text,",
        "                   shown text generated always as (orvalt_format(sql)) stored);",
        *(f"insert into audit(id, sql) values ({i}, {literal(s)});"
          for i, s in enumerate(statements)),
        "insert into audit(id, sql) select 1000 + g, 'select a' || g || ',b from t where x=' || g",
        "  from generate_series(1, 5000) g;",
        "create index audit_formatted on audit (orvalt_format(sql));",
        "create view audit_view as select id, orvalt_format(sql, 4095, 'tsql') as shown from audit;",
        "analyze audit;",
    ])
    _, error = cluster.psql(setup, db, user="app", check=False)
    if not checks.check("1.0: a database owner installs it under an index", not error, error):
        return
    before = extension_functions(cluster, db)
    checks.equal("1.0: the functions", set(before), old_calls)
    state = ("select pg_get_indexdef('audit_formatted'::regclass), pg_get_viewdef('audit_view'), "
             "(select md5(string_agg(orvalt_format(sql) || shown, chr(30) order by id)) "
             " from audit), (select md5(string_agg(shown, chr(30) order by id)) from audit_view)")
    kept = cluster.psql(state, db)[0]
    oids = "select " + ", ".join(f"'{c}'::regprocedure::oid" for c in sorted(old_calls))
    old_oids = cluster.psql(oids, db)[0]

    _, error = cluster.psql("alter extension orvalt update to '1.1'", db, user="app", check=False)
    if not checks.check("update: the database owner updates to 1.1", not error, error):
        return
    after = extension_functions(cluster, db)
    checks.equal("update: the version", cluster.value(
        "select extversion from pg_extension where extname = 'orvalt'", db), "1.1")
    checks.equal("update: the same functions as a fresh 1.1", after, fresh)
    checks.equal("update: version 1.0's functions as they were",
                 {k: v for k, v in after.items() if k in old_calls}, before)
    checks.equal("update: version 1.0's functions keep their oids", cluster.psql(oids, db)[0],
                 old_oids)
    checks.equal("update: the index, the view and the classic texts as they were",
                 cluster.psql(state, db)[0], kept)
    # amcheck computes the expression for every row again and looks for
    # the value in the index: the update has changed no indexed value.
    _, error = cluster.psql("create extension amcheck; "
                            "select bt_index_check('audit_formatted', heapallindexed => true)", db,
                            check=False)
    checks.check("update: every row's classic text is in the index", not error, error)
    demo = demo_statements()[3]
    # A constant, not an expression, so that the planner may use the index.
    value = tool.format(demo).decode().replace("'", "''")
    lookup = (f"set enable_seqscan = off; set enable_bitmapscan = off;\n"
              f"select id from audit where orvalt_format(sql) = '{value}'")
    checks.equal("update: the index finds a row by its classic text",
                 [r[0] for r in cluster.psql(lookup, db)[0]], ["3"])
    plan = "\n".join(r[0] for r in cluster.psql(lookup.replace("select id", "explain select id"),
                                                db)[0])
    checks.check("update: the lookup uses the index", "audit_formatted" in plan, plan)
    rows, error = cluster.psql(
        f"insert into audit(id, sql) values (-1, {literal(demo)}) returning {raw('shown')}",
        db, user="app", check=False)
    checks.equal("update: a row added after it gets the classic text",
                 (bytes.fromhex(rows[0][0]) if rows else None, error), (tool.format(demo), ""))
    _, source, laid_out = layout_examples()[0]
    checks.equal("update: the modern layout is there",
                 formatted_on(cluster, source, ", layout => 'modern'", db), laid_out)


def check_parallel(checks, cluster):
    gen = os.path.join(ROOT, "bench", "gen_statements.py")
    lines = subprocess.run([sys.executable, gen, "-n", str(ROWS), "--seed", "11"],
                           capture_output=True, check=True).stdout.decode("latin-1").split("\n")
    path = os.path.join(cluster.dir, "statements.csv")
    with open(path, "w", newline="", encoding="latin-1") as f:
        w = csv.writer(f)
        for i, line in enumerate(lines[:ROWS]):
            w.writerow([i, line])
    cluster.psql(f"create table stmts(id int, sql text); \\copy stmts from '{path}' csv\n"
                 "analyze stmts")
    checks.equal("parallel: the table has 100,000 statements",
                 cluster.value("select count(*) from stmts"), str(ROWS))

    serial = "set max_parallel_workers_per_gather = 0;\n"
    parallel = ("set max_parallel_workers_per_gather = 4; set parallel_setup_cost = 0;\n"
                "set parallel_tuple_cost = 0; set min_parallel_table_scan_size = 0;\n")
    # OFFSET 0 keeps the formatting in the scan, below the Gather, instead
    # of in the aggregate above it.
    digest = ("select md5(string_agg(f, chr(30) order by id)), count(*) "
              "from (select id, orvalt_format(sql) f from stmts offset 0) s")
    want = cluster.value(serial + digest)
    got = cluster.value(parallel + digest)
    checks.equal("parallel: the same text as a serial query", got, want)
    modern = digest.replace("orvalt_format(sql)", "orvalt_format(sql, 'modern')")
    checks.equal("parallel: the same modern text as a serial query",
                 cluster.value(parallel + modern), cluster.value(serial + modern))
    plan = "\n".join(r[0] for r in cluster.psql(
        parallel + "explain (analyze, verbose, costs off, timing off) " + digest)[0])
    launched = re.search(r"Workers Launched: (\d+)", plan)
    checks.check("parallel: the plan has a Gather with workers",
                 "Gather" in plan and launched is not None and int(launched.group(1)) > 0, plan)
    checks.check("parallel: the workers format",
                 re.search(r"Parallel Seq Scan.*\n\s*Output: .*orvalt_format\(", plan) is not None,
                 plan)

    # Rows per second, for the record; no test depends on it.
    count = "explain (analyze, timing off) select count(*) from stmts where orvalt_format(sql) is not null"
    for name, settings in (("serial", serial), ("4 workers", parallel)):
        times = []
        for _ in range(3):
            plan = "\n".join(r[0] for r in cluster.psql(settings + count)[0])
            times.append(float(re.search(r"Execution Time: ([\d.]+) ms", plan).group(1)))
        best = min(times) / 1000
        print(f"postgresql extension: orvalt_format over {ROWS} rows, {name}: "
              f"{best:.3f} s, {ROWS / best:,.0f} rows/s", flush=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    checks = Checks("postgresql extension")
    tool = Tool(build)
    if not checks.check("extension built",
                        os.path.exists(os.path.join(build, "extensions/postgresql/orvalt.so"))):
        return checks.summary()
    # A signal must still remove the cluster.
    for s in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, lambda *_: sys.exit(1))
    cluster = None
    try:
        cluster = Cluster(build)
        cluster.start()
        cluster.psql("create extension orvalt")
        for step in (check_format, check_check, check_encodings, check_trusted,
                     check_pg_stat_statements, check_locate, check_layouts, check_update,
                     check_digest):
            step(checks, cluster, tool)
        check_nulls_and_errors(checks, cluster)
        check_parallel(checks, cluster)
    except Exception as e:  # a broken step is a failure, never a silent stop
        checks.check("the suite ran to its end", False, f"{type(e).__name__}: {e}")
    finally:
        if cluster is not None:
            cluster.remove()
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
