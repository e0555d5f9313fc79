#!/usr/bin/env bash
# Runs orvalt_stream against several builds of liborvalt16, in turn and on
# one core, and prints for every set the best MB/s of each build beside the
# others (and the load average when each best was taken). The C interface
# is the same in every build, so one orvalt_stream serves them all.
#
#   bash bench/stream_compare.sh OLD_BIN_DIR [OTHER_BIN_DIR...]
#   CORE=3 REPEAT=5 BUILD=build/release bash bench/stream_compare.sh /tmp/old/build/bin
#
# Each BIN_DIR holds a liborvalt16.so.1; this tree's own build comes last.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/release}
stream=$build/bin/orvalt_stream
core=${CORE:-3}
repeat=${REPEAT:-5}
if [ ! -x "$stream" ] || [ $# -eq 0 ]; then
  echo "usage: bash bench/stream_compare.sh OLD_BIN_DIR... (with $stream built)" >&2
  exit 2
fi
dirs=("$@" "$build/bin")
for d in "${dirs[@]}"; do
  if [ ! -e "$d/liborvalt16.so.1" ]; then
    echo "stream_compare: no $d/liborvalt16.so.1" >&2
    exit 2
  fi
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for _ in $(seq "$repeat"); do
  for i in "${!dirs[@]}"; do
    LD_LIBRARY_PATH=${dirs[$i]} taskset -c "$core" "$stream" --rounds 5 |
      awk -v b="$i" 'NR > 1 { print b, $1, $4, $7, $5 }' >>"$results"
  done
done

# The best of each build for each set, in the order orvalt_stream prints,
# and the best floor of the runs of this tree's build.
for i in "${!dirs[@]}"; do printf '%s = %s\n' "$(printf "\\$(printf %o $((65 + i)))")" "${dirs[$i]}"; done
awk -v n="${#dirs[@]}" '
  !($2 in seen) { seen[$2] = 1; order[++sets] = $2 }
  $3 > best[$2, $1] { best[$2, $1] = $3; load[$2, $1] = $4 }
  $1 == n - 1 && $5 > floor[$2] { floor[$2] = $5 }
  END {
    line = sprintf("%-16s", "set")
    for (b = 0; b < n; ++b) line = line sprintf(" %15s", sprintf("%c", 65 + b))
    print line sprintf(" %10s %8s", "floor", "x floor")
    for (s = 1; s <= sets; ++s) {
      line = sprintf("%-16s", order[s])
      for (b = 0; b < n; ++b)
        line = line sprintf(" %8.1f (%4s)", best[order[s], b], load[order[s], b])
      print line sprintf(" %10.1f %8.1f", floor[order[s]], floor[order[s]] / best[order[s], n - 1])
    }
  }' "$results"
echo "(MB/s, best of $repeat runs of 5 rounds on core $core; load average in brackets)"
