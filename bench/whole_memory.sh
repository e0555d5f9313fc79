#!/usr/bin/env bash
# Peak memory and time of the modern layout on one whole file: COUNT
# generated statements, each ended by ";" as an SQL file holds them (about
# 100 MB by default), formatted with -o into a file. Prints the file's size,
# the peak resident memory (GNU time) and its ratio to the size.
#
#   bash bench/whole_memory.sh             # 120,000 statements, build/release
#   COUNT=20000 BUILD=build/x bash bench/whole_memory.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/release}
bin=$build/bin/orvalt
count=${COUNT:-120000}
data=build/bench/whole-$count.sql
out=build/bench/whole-memory-output.sql
if [ ! -x "$bin" ]; then
  echo "whole_memory: no $bin; build it first (bash scripts/build.sh release)" >&2
  exit 2
fi
if [ ! -f "$data" ]; then
  mkdir -p "$(dirname "$data")"
  python3 bench/gen_statements.py -n "$count" -o "$data.part"
  sed -i 's/$/;/' "$data.part"
  mv "$data.part" "$data"
fi
trap 'rm -f "$out" "$out.time"' EXIT
cat "$data" >/dev/null
status=0
/usr/bin/time -o "$out.time" -f "%M %e" "$bin" --quiet -o "$out" "$data" || status=$?
read -r peak_kb seconds <"$out.time"
bytes=$(stat -c %s "$data")
awk -v b="$bytes" -v k="$peak_kb" -v s="$seconds" -v st="$status" 'BEGIN {
  printf "input %.1f MB, peak %.1f MB (%.2f bytes a byte), %.2f s, exit status %d\n",
         b / 1e6, k * 1024 / 1e6, k * 1024 / b, s, st }'
