#!/usr/bin/env bash
# orvalt digest over a generated multi-GB file of statements one a line, of
# SHAPES shapes (default 10000): MB/s on one job and on JOBS jobs (default
# 4, 8 and all cores), each one's speed-up over one job in the same run and
# its share of the cores, and peak memory (/usr/bin/time -v) on a 1 GB file
# and on the big one, which must stay with the shapes and the threads, not
# grow with the input; then one thread over a server log of the same shapes
# in the stderr format and as jsonlog (a log is read in order, by one
# thread). Each line shows the load average when its run ended: on a shared
# machine the figures move with it. With ORVALT_BEFORE set to another build
# of the tool, the same runs are made with it in turn, for a before and
# after in one run.
#
#   bash bench/digest_scaling.sh
#   GIGABYTES=1 LOG_GIGABYTES=0.5 JOBS="2 4" DIR=/tmp bash bench/digest_scaling.sh
#   ORVALT_BEFORE=/tmp/orvalt-old bash bench/digest_scaling.sh
#
# The input goes to DIR (default build/release), removed at the end. When
# DIR has no room for it, the sizes are scaled down to what fits, and the
# script says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVALT_BIN:-build/release/bin/orvalt}
gigabytes=${GIGABYTES:-5}
log_gigabytes=${LOG_GIGABYTES:-1}
shapes=${SHAPES:-10000}
dir=${DIR:-build/release}
cores=$(nproc)
jobs=${JOBS:-"4 8 $cores"}
before=${ORVALT_BEFORE:-}
if [ ! -x "$bin" ]; then
  echo "digest_scaling: no $bin; build it first (bash scripts/build.sh release)" >&2
  exit 2
fi
mkdir -p "$dir"
work=$(mktemp -d "$dir/digest-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Room: the statements, 1 GB of them for the memory, the two logs (jsonlog
# is about 1.6 times its stderr log) and 1 GB to spare.
free_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
need_mb=$(awk -v g="$gigabytes" -v l="$log_gigabytes" 'BEGIN { printf "%d", (g + 2.6 * l + 2) * 1000 }')
if [ "$free_mb" -lt "$need_mb" ]; then
  scale=$(awk -v f="$free_mb" -v n="$need_mb" 'BEGIN { printf "%.3f", (f - 2000) / (n - 2000) }')
  gigabytes=$(awk -v g="$gigabytes" -v s="$scale" 'BEGIN { printf "%.2f", g * s }')
  log_gigabytes=$(awk -v g="$log_gigabytes" -v s="$scale" 'BEGIN { printf "%.2f", g * s }')
  echo "digest_scaling: only $free_mb MB free in $dir: scaled down to $gigabytes GB of" \
    "statements and $log_gigabytes GB of log"
fi
echo "digest_scaling: $gigabytes GB of statements, $log_gigabytes GB of log, $shapes shapes," \
  "$cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# A block of 50 MB of each form, with every shape in it and constants drawn
# anew for each statement, written again and again up to the size: writing
# 5 GB from Python would take longer than reading it.
/usr/bin/python3 bench/gen_shapes.py --shapes "$shapes" --sql-bytes 50000000 --every-shape "$work/block"
# Copies of a block up to `gigabytes` GB; the block is removed unless KEEP.
grow() {
  local block=$1 out=$2 target
  target=$(awk -v g="$3" 'BEGIN { printf "%.0f", g * 1e9 }')
  local size
  size=$(stat -c %s "$block")
  : >"$out"
  for ((written = 0; written < target; written += size)); do cat "$block" >>"$out"; done
  [ -n "${4:-}" ] || rm -f "$block"
}
grow "$work/block.sql" "$work/lines-1.sql" 1 keep
grow "$work/block.sql" "$work/lines.sql" "$gigabytes"
grow "$work/block.log" "$work/server.log" "$log_gigabytes"
grow "$work/block.json" "$work/server.json" "$log_gigabytes"

. bench/digest_run.sh
# One tool over the statements: peak memory on 1 GB and on the big file, on
# one job and on the most jobs, then the speed-up of each job count.
statements() {
  local label=$1 one most=${jobs##* }
  run "$label 1 GB, 1 job" --jobs 1 "$work/lines-1.sql"
  run "$label 1 GB, $most jobs" --jobs "$most" "$work/lines-1.sql"
  run "$label lines, 1 job" --jobs 1 "$work/lines.sql"
  one=$seconds
  for n in $jobs; do
    run "$label lines, $n jobs" --jobs "$n" "$work/lines.sql"
    awk -v a="$one" -v b="$seconds" -v c="$n" 'BEGIN {
      printf "  speed-up on %d jobs: %.1f (%.2f x jobs)\n", c, a / b, a / b / c }'
  done
}
if [ -n "$before" ]; then
  saved=$bin
  bin=$before
  statements "before:"
  bin=$saved
  statements "after:"
else
  statements ""
fi
run "stderr log" --pg-log "$work/server.log"
run "jsonlog" --pg-log "$work/server.json"
