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
# drawn anew each time (bench/gen_shapes.py).
/usr/bin/python3 bench/gen_shapes.py --shapes "$shapes" --log-bytes $((megabytes * 1000000)) "$work/shapes"
/usr/bin/python3 bench/gen_statements.py -n $((megabytes * 1000000 / 900)) --seed 5 -o "$work/generated.sql"

. bench/digest_run.sh
run "lines, $shapes shapes" "$work/shapes.sql"
run "generated statements" "$work/generated.sql"
run "stderr log" --pg-log "$work/shapes.log"
run "jsonlog" --pg-log "$work/shapes.json"
