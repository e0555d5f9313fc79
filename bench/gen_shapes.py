#!/usr/bin/env python3
"""Writes the workload of orvalt digest's benchmarks: SHAPES query shapes,
each a query over its own table and columns, its constants drawn anew each
time, as three files side by side: PREFIX.sql (one statement a line),
PREFIX.log (the lines a server writes with log_statement = all and
log_min_duration_statement = 0, stderr format) and PREFIX.json (the same as
jsonlog).

    gen_shapes.py --shapes 10000 --log-bytes 1000000000 PREFIX
    gen_shapes.py --shapes 10000 --sql-bytes 50000000 --every-shape PREFIX

Writing stops once the log (--log-bytes) or the statements (--sql-bytes)
reach that size; with --every-shape the first SHAPES statements are the
shapes in order, so that a block of it holds every one.
"""

import argparse
import json
import random

FORMS = [
    "select a{k}, b{k}, c from t{k} where id = {i} and name = '{w}' order by a{k} limit {i}",
    "update t{k} set qty = qty + {i}, note = '{w}' where id = {i} and flag = true",
    "select count(*) from t{k} o join u{k} i on i.id = o.item where o.placed > '2026-01-{d}' and i.kind in ({l})",
    "insert into t{k} (a, b, c) values ({i}, '{w}', {f}), ({i}, '{w}', {f})",
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shapes", type=int, default=10000)
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument("--log-bytes", type=int)
    size.add_argument("--sql-bytes", type=int)
    parser.add_argument("--every-shape", action="store_true")
    parser.add_argument("prefix")
    a = parser.parse_args()
    r = random.Random(7)
    with open(a.prefix + ".sql", "w") as lines, open(a.prefix + ".log", "w") as log, \
            open(a.prefix + ".json", "w") as js:
        log_size = sql_size = n = 0
        while (log_size < a.log_bytes if a.log_bytes is not None else sql_size < a.sql_bytes) or \
                (a.every_shape and n < a.shapes):
            k = n if a.every_shape and n < a.shapes else r.randrange(a.shapes)
            q = FORMS[k % 4].format(k=k, i=r.randint(0, 99999), w=r.choice(["ann", "bob", "x y"]),
                                    d=f"{r.randint(1, 28):02d}", f=f"{r.random() * 100:.2f}",
                                    l=", ".join(str(r.randint(0, 999)) for _ in range(r.randint(1, 9))))
            t = f"2026-12-23 14:{n // 600000 % 60:02d}:{n // 10000 % 60:02d}.{n % 1000:03d} UTC"
            pid = 1000 + n % 50
            statement = f"{t} [{pid}] LOG:  statement: {q}\n"
            duration = f"{t} [{pid}] LOG:  duration: {r.random():.3f} ms\n"
            log.write(statement + duration)
            js.write(json.dumps({"timestamp": t, "pid": pid, "error_severity": "LOG",
                                 "message": "statement: " + q}) + "\n")
            js.write(json.dumps({"timestamp": t, "pid": pid, "error_severity": "LOG",
                                 "message": f"duration: {r.random():.3f} ms"}) + "\n")
            lines.write(q + "\n")
            log_size += len(statement) + len(duration)
            sql_size += len(q) + 1
            n += 1


if __name__ == "__main__":
    main()
