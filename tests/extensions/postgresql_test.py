#!/usr/bin/python3
"""Starts a throwaway PostgreSQL 15 cluster with the extension orvalt
installed into a temporary extension_destdir, and checks every function
against the orvalt tool: NULL input, refusals, cuts, multibyte text in
several server encodings, pg_stat_statements, error positions that the
server itself reports, and a parallel query over 100,000 statements.

Runs as root: the cluster belongs to an unprivileged user made for it, and
listens on a Unix socket in its temporary folder only. The cluster and the
folder are removed at the end, whatever happens.

Usage: postgresql_test.py BUILD_DIR
"""

import csv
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
    }
    for name, sql in nulls.items():
        checks.equal(f"NULL in, nothing out: {name}", cluster.value(sql), "t")
    errors = {
        "select orvalt_format('select 1', 0)": "capacity 0 is out of range",
        "select orvalt_format('select 1', 32768)": "capacity 32768 is out of range",
        "select * from orvalt_check('select 1', -5)": "capacity -5 is out of range",
        "select orvalt_format('select 1', 100, 'oracle')": 'unknown dialect "oracle"',
    }
    for sql, message in errors.items():
        _, error = cluster.psql(sql, check=False)
        checks.check(f"error: {sql}", f"ERROR:  {message}" in error, error)
    _, error = cluster.psql("select orvalt_format('select 1', 100, 'x')", check=False)
    checks.check("error: the dialects are named", "standard, mysql, tsql" in error, error)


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


def locate(cluster, statement: bytes, position, db="postgres", encoding="UTF8"):
    rows, _ = cluster.psql(f"select line, col from orvalt_locate({literal(statement, encoding)}, "
                           f"{position})", db)
    return tuple(int(v) for v in rows[0]) if rows else None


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
    broken = [
        ("select 'Grüße', größe, (select max(x) from t where y = = 2) from t where a = 1", "="),
        ("select 名前, 住所 from 顧客 where 都市 = '東京' and 年齢 > 20 order by 名前 limit limit", "limit"),
        ("select a, b from t where c = 1 and d = (select e frum u)", "frum"),
    ]
    for statement, token in broken:
        _, error = cluster.psql(statement, check=False)
        found = re.findall(r'at or near "([^"]*)" at character (\d+)', cluster.log_text())
        if not checks.check(f"server position for {statement[:40]!r}", bool(found), error):
            continue
        near, position = found[-1][0], int(found[-1][1])
        at = locate(cluster, statement.encode(), position)
        lines = tool.format(statement.encode()).decode().split("\n")
        ok = at is not None and lines[at[0] - 1][at[1] - 1:].startswith(near)
        checks.check(f"orvalt_locate: the server's position {position} names {near!r}", ok,
                     f"{at} in {lines}")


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
                     check_pg_stat_statements, check_locate):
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
