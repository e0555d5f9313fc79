#!/usr/bin/env python3
"""Writes a PostgreSQL server log of about N megabytes, in the default stderr
format or as jsonlog: mostly LOG lines of a busy server, with errors that
carry a position and a statement (some over several lines, some with
multibyte characters), errors without a position, and FATAL lines without a
statement, as a server writes them.

    gen_pg_log.py --megabytes 1000 --format stderr -o server.log
"""

import argparse
import json
import random

ERRORS = [
    ('syntax error at or near "frm"', "select o.id, o.total, c.name frm orders o, customers c "
     "where o.customer = c.id and o.total > 100", 30),
    ('column "naïve" does not exist', "select 'Grüße aus Köln' as greeting, naïve, b from t "
     "where a in (select x from u where y = 1) and b = 2", 38),
    ('syntax error at or near "group"', "select a, count(*) from t where a > (select avg(a) "
     "from u group a) group by a order by 2", 59),
    ("unterminated quoted string at or near \"'open\"",
     "select relname from pg_class where relkind = 'r' and relname = 'open", 64),
    ('syntax error at or near "and"', "update accounts set balance = balance - 10,\n"
     "    updated = now()\nwhere id = 7 and and owner = 'x'", 82),
    ("division by zero", "select 1/0 as x from pg_class where relpages > 0", None),
]


def stderr_lines(prefix, tag, text):
    return f"{prefix}{tag}:  " + text.replace("\n", "\n\t") + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=int, default=1000)
    parser.add_argument("--format", choices=("stderr", "jsonlog"), default="stderr")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    target = args.megabytes * 1000 * 1000
    written = 0
    second = 0
    with open(args.output, "w", encoding="utf-8") as f:
        while written < target:
            second += 1
            t = f"2026-12-23 {second // 3600 % 24:02d}:{second // 60 % 60:02d}:{second % 60:02d}"
            pid = 1000 + rng.randrange(9000)
            out = []
            for i in range(30):
                time = f"{t}.{i * 31 % 1000:03d} UTC"
                message = (f"duration: {rng.random():.3f} ms  statement: select a, b from t "
                           f"where id = {rng.randrange(100000)}")
                if args.format == "stderr":
                    out.append(stderr_lines(f"{time} [{pid}] ", "LOG", message))
                else:
                    out.append(json.dumps({"timestamp": time, "pid": pid,
                                           "error_severity": "LOG", "message": message},
                                          separators=(",", ":")) + "\n")
            message, statement, position = ERRORS[rng.randrange(len(ERRORS))]
            time = f"{t}.999 UTC"
            if args.format == "stderr":
                text = message + (f" at character {position}" if position else "")
                out.append(stderr_lines(f"{time} [{pid}] ", "ERROR", text))
                out.append(stderr_lines(f"{time} [{pid}] ", "STATEMENT", statement))
                out.append(stderr_lines(f"{time} [{pid}] ", "FATAL",
                                        "terminating connection due to idle-session timeout"))
            else:
                record = {"timestamp": time, "pid": pid, "error_severity": "ERROR",
                          "message": message, "statement": statement}
                if position:
                    record["cursor_position"] = position
                out.append(json.dumps(record, separators=(",", ":")) + "\n")
            block = "".join(out)
            f.write(block)
            written += len(block.encode("utf-8"))


if __name__ == "__main__":
    main()
