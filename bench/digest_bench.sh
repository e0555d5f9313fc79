#!/usr/bin/env bash
# Times orvalt digest (one thread) and measures its peak memory
# (/usr/bin/time -v) over generated input of MEGABYTES MB (default 1000):
# statements one a line (bench/gen_statements.py, every one its own shape),
# and a server log of SHAPES shapes (default 10000) with other constants, a
# statement: and a duration: line each, in the stderr format and as jsonlog.
#
#   bash bench/digest_bench.sh
#   MEGABYTES=200 SHAPES=100 ORVALT_BIN=build/x/bin/orvalt bash bench/digest_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVALT_BIN:-build/release/bin/orvalt}
megabytes=${MEGABYTES:-1000}
shapes=${SHAPES:-10000}
if [ ! -x "$bin" ]; then
  echo "digest_bench: no $bin; build it first (bash scripts/build.sh release)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The log: each shape a query over its own table and columns, its constants
# drawn anew each time, in the lines a server writes with log_statement = all
# and log_min_duration_statement = 0.
/usr/bin/python3 - "$work" "$megabytes" "$shapes" <<'PY'
import json, random, sys
work, megabytes, shapes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
r = random.Random(7)
forms = [
    "select a{k}, b{k}, c from t{k} where id = {i} and name = '{w}' order by a{k} limit {i}",
    "update t{k} set qty = qty + {i}, note = '{w}' where id = {i} and flag = true",
    "select count(*) from t{k} o join u{k} i on i.id = o.item where o.placed > '2026-01-{d}' and i.kind in ({l})",
    "insert into t{k} (a, b, c) values ({i}, '{w}', {f}), ({i}, '{w}', {f})",
]
target = megabytes * 1_000_000
with open(f"{work}/lines.sql", "w") as lines, open(f"{work}/server.log", "w") as log, \
        open(f"{work}/server.json", "w") as js:
    size = 0
    n = 0
    while size < target:
        k = r.randrange(shapes)
        q = forms[k % 4].format(k=k, i=r.randint(0, 99999), w=r.choice(["ann", "bob", "x y"]),
                                d=f"{r.randint(1, 28):02d}", f=f"{r.random() * 100:.2f}",
                                l=", ".join(str(r.randint(0, 999)) for _ in range(r.randint(1, 9))))
        t = f"2026-12-23 14:{n // 600000 % 60:02d}:{n // 10000 % 60:02d}.{n % 1000:03d} UTC"
        pid = 1000 + n % 50
        a = f"{t} [{pid}] LOG:  statement: {q}\n"
        b = f"{t} [{pid}] LOG:  duration: {r.random():.3f} ms\n"
        log.write(a + b)
        js.write(json.dumps({"timestamp": t, "pid": pid, "error_severity": "LOG",
                             "message": "statement: " + q}) + "\n")
        js.write(json.dumps({"timestamp": t, "pid": pid, "error_severity": "LOG",
                             "message": f"duration: {r.random():.3f} ms"}) + "\n")
        lines.write(q + "\n")
        size += len(a) + len(b)
        n += 1
PY
/usr/bin/python3 bench/gen_statements.py -n $((megabytes * 1000000 / 900)) --seed 5 -o "$work/generated.sql"

run() {
  local name=$1
  shift
  local input=${*: -1}
  local bytes
  bytes=$(stat -c %s "$input")
  /usr/bin/time -v "$bin" digest --json "$@" >"$work/out" 2>"$work/time"
  local groups rss wall seconds
  groups=$(wc -l <"$work/out")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
  seconds=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  awk -v n="$name" -v b="$bytes" -v g="$groups" -v r="$rss" -v s="$seconds" 'BEGIN {
    printf "%-22s %7.0f MB  %8d shapes  peak %7.1f MB  %6.2f s  %7.1f MB/s\n",
      n, b / 1e6, g, r / 1024, s, b / 1e6 / s }'
}
run "lines, $shapes shapes" "$work/lines.sql"
run "generated statements" "$work/generated.sql"
run "stderr log" --pg-log "$work/server.log"
run "jsonlog" --pg-log "$work/server.json"
