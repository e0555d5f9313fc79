#!/usr/bin/env bash
# Runs orvalt --pg-log over a generated PostgreSQL log of MEGABYTES MB (default
# 1000), in the stderr format and as jsonlog, and prints its peak memory
# (/usr/bin/time -v) and its speed.
#
#   bash bench/pg_log_bench.sh
#   MEGABYTES=200 ORVALT_BIN=build/x/bin/orvalt bash bench/pg_log_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVALT_BIN:-build/release/bin/orvalt}
megabytes=${MEGABYTES:-1000}
if [ ! -x "$bin" ]; then
  echo "pg_log_bench: no $bin; build it first (bash scripts/build.sh release)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for format in stderr jsonlog; do
  log=$work/server.$format
  /usr/bin/python3 bench/gen_pg_log.py --megabytes "$megabytes" --format "$format" -o "$log"
  bytes=$(stat -c %s "$log")
  /usr/bin/time -v "$bin" --pg-log "$log" >"$work/out" 2>"$work/time"
  errors=$(grep -c ' ERROR:  ' "$work/out")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
  seconds=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  awk -v f="$format" -v b="$bytes" -v e="$errors" -v r="$rss" -v s="$seconds" 'BEGIN {
    printf "%-8s %7.0f MB  %8d errors  peak %6.1f MB  %6.2f s  %7.1f MB/s  %8.0f errors/s\n",
      f, b / 1e6, e, r / 1024, s, b / 1e6 / s, e / s }'
done
