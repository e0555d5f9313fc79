#!/usr/bin/env bash
# Times orvalt over a generated file of statements, one a line, with --jobs 1
# and with all cores, and prints MB/s and statements/s (best of RUNS runs).
#
#   bash bench/cli_bench.sh            # 200,000 statements, build/release
#   COUNT=500000 RUNS=3 ORVALT_BIN=build/x/bin/orvalt bash bench/cli_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${ORVALT_BIN:-build/release/bin/orvalt}
count=${COUNT:-200000}
runs=${RUNS:-5}
data=${DATA:-build/bench/statements-$count.sql}
cores=$(nproc)

calc() { awk "BEGIN { print $1 }"; }

if [ ! -x "$bin" ]; then
  echo "cli_bench: no $bin; build it first (bash scripts/build.sh release)" >&2
  exit 2
fi
if [ ! -f "$data" ]; then
  mkdir -p "$(dirname "$data")"
  echo "cli_bench: generating $count statements into $data" >&2
  python3 bench/gen_statements.py -n "$count" -o "$data.part"
  mv "$data.part" "$data"
fi

bytes=$(stat -c %s "$data")
statements=$(grep -c . "$data")
# Page the file in, so that the first run does not time the disk.
cat "$data" >/dev/null

best_time() {
  local jobs=$1 best="" t0 t1 t status
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    status=0
    "$bin" --quiet --jobs "$jobs" "$data" >/dev/null || status=$?
    t1=$(date +%s.%N)
    # 1 only means that some statements were refused or cut.
    if [ "$status" -gt 1 ]; then
      echo "cli_bench: orvalt failed with status $status" >&2
      exit 2
    fi
    t=$(calc "$t1 - $t0")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" -eq 1 ]; then best=$t; fi
  done
  echo "$best"
}

printf 'input: %s, %d statements, %.1f MB\n' "$data" "$statements" "$(calc "$bytes / 1000000")"
one=""
for jobs in 1 "$cores"; do
  t=$(best_time "$jobs")
  mbs=$(calc "$bytes / $t / 1000000")
  sps=$(calc "$statements / $t")
  printf -- '--jobs %-3d %7.3f s  %8.1f MB/s  %10.0f statements/s\n' "$jobs" "$t" "$mbs" "$sps"
  if [ -z "$one" ]; then
    one=$mbs
  else
    printf 'scaling: %.2f x the one-core figure on %d cores (%.2f per core)\n' \
      "$(calc "$mbs / $one")" "$cores" "$(calc "$mbs / $one / $cores")"
  fi
  [ "$cores" -eq 1 ] && break
done
