"""orvalt digest --pg-log against the server's own count of its queries.

A workload of query shapes runs in three sessions at once, each statement
with other constants, other whitespace, other key-word case, other comments
and, for some shapes, constant lists of other lengths, on a cluster with
pg_stat_statements preloaded, log_statement = all and
log_min_duration_statement = 0, logging in both formats. Then every group
that orvalt digest makes of either log must hold exactly the statements of
one pg_stat_statements query id, with its calls as the count; a shape with a
list of constants is one group where the server keeps one query id per list
length (PostgreSQL 15 does). Each statement carries a comment naming its
shape, which neither side counts: the server keeps the first statement's
text, orvalt its first example, and both say which shape they are.
"""

import argparse
import glob
import json
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from checks import Checks  # noqa: E402
import pg_cluster  # noqa: E402

CONTROL = "/* control */"

# The shapes: pieces separated by spaces, placeholders for constants.
# "list" shapes hold a list of constants whose length varies; "error" shapes
# fail (at run time, or in the parser), so the server counts no call.
SHAPES = [
    ("select name , price from w_items where id = {i}", ""),
    ("select * from w_items where qty > {n}", ""),
    ("select * from w_items where qty >= {n}", ""),
    # Not "select id ... where name = ...": the server reads "name in ('x')"
    # of the shape below as "name = 'x'", one query id for two shapes.
    ("select id , qty from w_items where name = {s}", ""),
    ("select id from w_items where name like {s} order by id", ""),
    ("select id from w_items where name like {s} order by id desc", ""),
    ("select count(*) from w_items where price between {d} and {d}", ""),
    ("select id , name from w_items where id in {list}", "list"),
    ("select id from w_items where name in {slist}", "list"),
    ("insert into w_log ( n , msg ) values {rows}", "list"),
    ("update w_items set qty = qty + {i} where id = {i}", ""),
    ("delete from w_log where n = {i}", ""),
    ("select i.name , count(o.id) from w_items i join w_orders o on o.item = i.id "
     "where o.placed > date {date} group by i.name order by 2 desc limit {i}", ""),
    ("select o.id from w_orders o where o.note is not null and o.item = {i} and o.id < {i}", ""),
    ("select coalesce(max(price), {d}) from w_items where flag = true", ""),
    ("select {bits} :: bit(4) , id from w_items where id = {i}", ""),
    ("select {s} || name from w_items where id = {i}", ""),
    ("select * from w_orders where placed between date {date} and date {date} "
     "order by placed limit {i}", ""),
    ("select id from w_items where price * {d} > {d} and qty - {i} < {n}", ""),
    ("with t as ( select item , count(*) c from w_orders group by item ) "
     "select * from t where c > {i}", ""),
    ("select id from w_items where id = any ( array [ {i} , {i} ] )", ""),
    ("select case when qty > {i} then {s} else {s} end from w_items where id = {i}", ""),
    ("insert into w_orders ( id , item , placed , note ) values ( {i} , {i} , date {date} , {s} )",
     ""),
    ("select n , msg from w_log where msg in {slist} and n > {n}", "list"),
    ("select {i} / 0 from w_items where id = {i}", "error"),
    ("selec {i} from w_items", "error"),
    ("select id from w_items where name = {s} and id <> {n} limit {i} offset {i}", ""),
    ("select * from ( values {rows} ) v ( a , b ) where a > {i}", "list"),
    ("select name from w_items where qty = {n} or qty = - {i}", ""),
    ("select upper(name) from w_items where tags like {s} and id > {i} order by 1", ""),
]

SETUP = [
    "create extension pg_stat_statements",
    "create table w_items (id int primary key, name text, price numeric, qty int, tags text,"
    " flag boolean)",
    "create table w_orders (id int, item int, placed date, note text)",
    "create table w_log (n int, msg text)",
    "insert into w_items select g, 'item' || g, g * 1.5, g % 17, 'tag' || (g % 5), g % 2 = 0"
    " from generate_series(1, 300) g",
    "insert into w_orders select g, g % 300, date '2026-01-01' + g % 60, 'n' || g"
    " from generate_series(1, 600) g",
    "select pg_stat_statements_reset()",
]

GAPS = [" "] * 8 + ["  ", "\n", "\t", "\n    ", " \n "]
WORDS = ["apple", "it's", "Grüße", "x y", "o'k", "100%"]


def plain_string(rng):
    return "'" + rng.choice(WORDS).replace("'", "''") + str(rng.randint(0, 99)) + "'"


def any_string(rng):
    word = rng.choice(WORDS) + str(rng.randint(0, 99))
    form = rng.randrange(7)
    if form == 0:
        return "E'" + word.replace("'", "\\'") + "\\t'"
    if form == 1:
        return "$$" + word + "$$"
    if form == 2:
        return "$q$" + word + "$q$"
    if form == 3:
        # Two constants joined by the line break between them.
        return "'" + word.replace("'", "''") + "'\n  'tail'"
    if form == 4:
        return "U&'d\\0061t" + str(rng.randint(0, 9)) + "'"
    return "'" + word.replace("'", "''") + "'"


def signed(rng):
    n = rng.randint(-500, 500)
    if n >= 0:
        return str(n)
    return rng.choice(["-", "- "]) + str(-n)


def numeric(rng):
    if rng.randrange(5) == 0:
        return f"{rng.randint(1, 9)}.{rng.randint(0, 9)}e{rng.randint(0, 3)}"
    return f"{rng.randint(0, 999)}.{rng.randint(0, 99):02d}"


def constant(rng, name, length):
    if name == "i":
        return str(rng.randint(0, 1000))
    if name == "n":
        return signed(rng)
    if name == "s":
        return any_string(rng)
    if name == "d":
        return numeric(rng)
    if name == "date":
        return f"'2026-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}'"
    if name == "bits":
        return rng.choice(["B'1010'", "b'0111'", "X'A'", "x'f'"])
    if name == "list":
        return "(" + ", ".join(str(rng.randint(0, 1000)) for _ in range(length)) + ")"
    if name == "slist":
        return "(" + rng.choice([", ", ",", " ,\n "]).join(
            plain_string(rng) for _ in range(length)) + ")"
    if name == "rows":
        return ", ".join(f"({rng.randint(0, 1000)}, {plain_string(rng)})" for _ in range(length))
    raise KeyError(name)


def recase(rng, piece):
    if piece.startswith("{"):
        return piece
    return rng.choice([piece.lower, piece.upper, piece.title, lambda: piece])()


def statement(rng, shape, number, length):
    pieces = shape.split(" ")
    out = recase(rng, pieces[0]) + f" /*k={number} L={length}*/"
    for piece in pieces[1:]:
        gap = rng.choice(GAPS)
        comment = rng.randrange(12)
        if comment == 0:
            gap = " /* why " + str(rng.randint(0, 9)) + " */" + gap
        elif comment == 1:
            gap = " -- note " + str(rng.randint(0, 9)) + "\n"
        out += gap + recase(rng, piece)
    return re.sub(r"\{(\w+)\}", lambda m: constant(rng, m.group(1), length), out)


def workload(rng):
    """The statements in a random order, and how many each shape and list
    length ran: {(k, L): n}, L None for a shape without a list."""
    statements = []
    ran = {}
    for k, (shape, kind) in enumerate(SHAPES):
        for _ in range(40 + 3 * k):
            length = rng.randint(1, 6) if kind == "list" else None
            statements.append(statement(rng, shape, k, length))
            ran[(k, length)] = ran.get((k, length), 0) + 1
    rng.shuffle(statements)
    return statements, ran


class Cluster(pg_cluster.Cluster):
    def __init__(self, args):
        super().__init__(args, "log_destination = 'stderr,jsonlog'\nlog_directory = 'log'\n"
                         "shared_preload_libraries = 'pg_stat_statements'\n"
                         "log_statement = all\nlog_min_duration_statement = 0\n")

    def psql(self, *args, **kw):
        return subprocess.Popen([os.path.join(self.pgbin, "psql"), "-X", "-q", "-h", self.socket,
                                 "-U", "orvalt", "-d", "postgres", *args],
                                env={**os.environ, "PGCLIENTENCODING": "UTF8"}, **kw)

    def control(self, sql):
        p = self.psql("-A", "-t", "-F", "\x1f", "-R", "\x1e", "-v", "ON_ERROR_STOP=1",
                      "-c", CONTROL + " " + sql, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = p.communicate(timeout=120)
        if p.returncode != 0:
            raise RuntimeError(f"psql: {sql}: {err.decode()}")
        return out.decode("utf-8")


def run_digest(orvalt, log, *extra):
    p = subprocess.run([orvalt, "digest", "--pg-log", *extra, log], capture_output=True,
                       timeout=300)
    if p.returncode != 0:
        raise RuntimeError(f"orvalt digest: {p.stderr.decode()}")
    return p.stdout.decode("utf-8")


TAG = re.compile(r"/\*k=(\d+) L=(\w+)\*/")


def tag_of(text):
    m = TAG.search(text)
    if not m:
        return None
    return int(m.group(1)), None if m.group(2) == "None" else int(m.group(2))


def check_log(checks, orvalt, log, ran, calls, name):
    groups = [json.loads(line) for line in run_digest(orvalt, log, "--json").splitlines()]
    by_shape = {}
    for g in groups:
        if CONTROL in g["example"]:
            continue
        tag = tag_of(g["example"])
        if not checks.check(f"{name}: a group of the workload", tag is not None,
                            g["example"][:300]):
            continue
        k = tag[0]
        checks.check(f"{name}: shape {k} is one group", k not in by_shape,
                     f"{by_shape.get(k, {}).get('statement')!r} and {g['statement']!r}")
        by_shape[k] = g
    checks.equal(f"{name}: a group for every shape", sorted(by_shape), list(range(len(SHAPES))))
    for k, (shape, kind) in enumerate(SHAPES):
        g = by_shape.get(k)
        if g is None:
            continue
        what = f"{name}: shape {k} ({shape[:50]})"
        ran_k = sum(n for (kk, _), n in ran.items() if kk == k)
        if kind == "error":
            checks.equal(f"{what}: every statement counted once, as an error", (g["count"], g["errors"], g["timed"]),
                         (ran_k, ran_k, 0))
            continue
        # The server's query ids of this shape: one, or one per list length.
        ids = {key: n for key, n in calls.items() if key[0] == k}
        if kind == "list":
            checks.check(f"{what}: the server keeps a query id per list length",
                         len(ids) >= 1 and all(key[1] is not None for key in ids), repr(ids))
        else:
            checks.equal(f"{what}: one query id", list(ids), [(k, None)])
        checks.equal(f"{what}: count == the server's calls", g["count"], sum(ids.values()))
        checks.equal(f"{what}: count, durations and errors", (g["count"], g["timed"], g["errors"]),
                     (ran_k, ran_k, 0))
        checks.check(f"{what}: durations",
                     g["total_ms"] > 0 and g["max_ms"] > 0 and g["mean_ms"] <= g["max_ms"], repr(g)[:500])
        checks.check(f"{what}: first and last seen",
                     g["first_seen"].startswith("20") and g["first_seen"] <= g["last_seen"], repr(g)[:500])
    return {g["fingerprint"]: (g["count"], g["errors"], g["timed"]) for g in groups}


def main():
    parser = argparse.ArgumentParser()
    for option in ("orvalt", "pgbin", "data", "socket", "work", "as-owner"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    checks = Checks("digest", shown=2000)
    rng = random.Random(27)
    statements, ran = workload(rng)
    sessions = 3
    files = []
    for s in range(sessions):
        path = os.path.join(args.work, f"session{s}.sql")
        with open(path, "w", encoding="utf-8") as f:
            for sql in statements[s::sessions]:
                f.write(sql + ";\n")
        files.append(path)

    cluster = Cluster(args)
    cluster.ctl("-l", os.path.join(args.data, "server.out"), "start")
    try:
        for sql in SETUP:
            cluster.control(sql)
        running = [cluster.psql("-f", path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                   for path in files]
        for p in running:
            p.wait(timeout=600)
        rows = cluster.control("select queryid, calls, query from pg_stat_statements")
    finally:
        cluster.ctl("-m", "fast", "stop")

    # The server's count: calls by the shape and list length of the first
    # statement it kept for each query id.
    calls = {}
    for row in rows.split("\x1e"):
        if not row.strip():
            continue
        _, n, query = row.split("\x1f", 2)
        if CONTROL in query:
            continue
        tag = tag_of(query)
        if not checks.check("a server row of the workload", tag is not None, query[:300]):
            continue
        checks.check(f"one query id for shape {tag}", tag not in calls, query[:300])
        calls[tag] = calls.get(tag, 0) + int(n)
    expected = {key: n for key, n in ran.items() if SHAPES[key[0]][1] != "error"}
    checks.equal("the server counts the workload as it ran", calls, expected)

    logs = {}
    for suffix, name in ((".log", "stderr"), (".json", "jsonlog")):
        found = sorted(glob.glob(os.path.join(args.data, "log", "*" + suffix)))
        if checks.check(f"one {name} log", len(found) == 1, repr(found)):
            logs[name] = check_log(checks, args.orvalt, found[0], ran, calls, name)
    if len(logs) == 2:
        checks.equal("both log formats give the same groups", logs["stderr"], logs["jsonlog"])

    # The report as text: the groups in order of their total duration, the
    # first three of them.
    if "stderr" in logs:
        log = sorted(glob.glob(os.path.join(args.data, "log", "*.log")))[0]
        text = run_digest(args.orvalt, log, "--sort", "duration", "--top", "3")
        heads = re.findall(r"^-- \d+\. ([0-9a-f]{16}): .*\n--    duration: total ([0-9.]+) ms",
                           text, re.M)
        checks.equal("--top 3 shows three groups", len(heads), 3)
        totals = [float(t) for _, t in heads]
        checks.equal("--sort duration", totals, sorted(totals, reverse=True))

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
