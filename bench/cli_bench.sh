#!/usr/bin/env bash
# Times orvalt over a generated file of statements, one a line, at 1, 2, 4, 8
# and all cores, writing to /dev/null, to a file (> FILE) and with -o FILE,
# beside the library's own ceiling in as many threads (orvalt_threads: ORVALT
# over the same statements, nothing read or written). Best of RUNS runs; the
# output file is removed before each run, so neither way pays for freeing the
# last run's file. Prints the load average beside each row.
#
#   bash bench/cli_bench.sh            # 200,000 statements, build/release
#   COUNT=500000 RUNS=3 JOBS="1 15" BUILD=build/x bash bench/cli_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/release}
bin=$build/bin/orvalt
threads_bin=$build/bin/orvalt_threads
count=${COUNT:-200000}
runs=${RUNS:-5}
data=${DATA:-build/bench/statements-$count.sql}
out=${OUT:-build/bench/cli-bench-output.sql}
cores=$(nproc)
# The classic layout, one statement a line, as orvalt_threads runs ORVALT.
layout=(--layout classic)
jobs_list=${JOBS:-"$(printf '%s\n' 1 2 4 8 "$cores" | awk -v c="$cores" '$1 <= c' | sort -nu | tr '\n' ' ')"}

calc() { awk "BEGIN { print $1 }"; }
load() { cut -d' ' -f1 /proc/loadavg; }
# The smaller of two times; the first may be empty (no run yet).
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

for b in "$bin" "$threads_bin"; do
  if [ ! -x "$b" ]; then
    echo "cli_bench: no $b; build it first (bash scripts/build.sh release)" >&2
    exit 2
  fi
done
if [ ! -f "$data" ]; then
  mkdir -p "$(dirname "$data")"
  echo "cli_bench: generating $count statements into $data" >&2
  python3 bench/gen_statements.py -n "$count" -o "$data.part"
  mv "$data.part" "$data"
fi
trap 'rm -f "$out" "$out.copy"' EXIT

bytes=$(stat -c %s "$data")
statements=$(grep -c . "$data")
# Page the file in, so that the first run does not time the disk.
cat "$data" >/dev/null

# Seconds of one run of orvalt --jobs J, to where $2 says.
one_run() {
  local jobs=$1 where=$2 t0 t1 status=0
  rm -f "$out"
  t0=$(date +%s.%N)
  case $where in
    null) "$bin" "${layout[@]}" --quiet --jobs "$jobs" "$data" >/dev/null || status=$? ;;
    file) "$bin" "${layout[@]}" --quiet --jobs "$jobs" "$data" >"$out" || status=$? ;;
    -o) "$bin" "${layout[@]}" --quiet --jobs "$jobs" -o "$out" "$data" || status=$? ;;
  esac
  t1=$(date +%s.%N)
  # 1 only means that some statements were refused or cut.
  if [ "$status" -gt 1 ]; then
    echo "cli_bench: orvalt failed with status $status" >&2
    exit 2
  fi
  calc "$t1 - $t0"
}

printf 'input: %s, %d statements, %.1f MB; %d cores\n' "$data" "$statements" \
  "$(calc "$bytes / 1000000")" "$cores"
printf '%-5s %10s %10s %10s %12s   %-22s %s\n' jobs "/dev/null" "> file" "-o file" \
  "library" "speed-up null/library" load
one=""
for jobs in $jobs_list; do
  # The four take turns, so that a drift of the machine's speed meets them
  # alike; each figure is the best of its runs.
  tn="" tf="" to="" tl=""
  for _ in $(seq "$runs"); do
    # Each run is assigned on its own, so that a failed one stops the script.
    t=$(one_run "$jobs" null)
    tn=$(least "$tn" "$t")
    t=$(one_run "$jobs" file)
    tf=$(least "$tf" "$t")
    t=$(one_run "$jobs" -o)
    to=$(least "$to" "$t")
    # The library's ceiling: ORVALT in as many threads over the same lines.
    t=$("$threads_bin" --rounds 1 "$data" "$jobs" | awk '{ print $3 }')
    tl=$(least "$tl" "$t")
  done
  [ -z "$one" ] && one=$tn && one_lib=$tl
  printf '%-5s %8.0f MB/s %6.0f MB/s %6.0f MB/s %8.0f MB/s   %5.2f x / %5.2f x       %s\n' "$jobs" \
    "$(calc "$bytes / $tn / 1e6")" "$(calc "$bytes / $tf / 1e6")" "$(calc "$bytes / $to / 1e6")" \
    "$(calc "$bytes / $tl / 1e6")" "$(calc "$one / $tn")" "$(calc "$one_lib / $tl")" "$(load)"
done

# What writing the output costs alone: the floor under "> file" and -o.
"$bin" "${layout[@]}" --quiet --jobs "$cores" -o "$out" "$data" || [ $? -eq 1 ]
out_bytes=$(stat -c %s "$out")
best=""
for _ in $(seq "$runs"); do
  rm -f "$out.copy"
  t0=$(date +%s.%N)
  cat "$out" >"$out.copy"
  t1=$(date +%s.%N)
  best=$(least "$best" "$(calc "$t1 - $t0")")
done
rm -f "$out.copy"
printf 'writing the %.0f MB of output alone (cat > file): %.3f s, as much as %.0f MB/s of input\n' \
  "$(calc "$out_bytes / 1e6")" "$best" "$(calc "$bytes / $best / 1e6")"
echo "(best of $runs runs; MB/s are of the input's bytes)"
