#!/usr/bin/env bash
# Times the formatters a user would pick instead of orvalt on the same
# statements, the benchmark's mixed set written to one SQL file, each once
# and pinned to one core, and prints their MB/s side by side:
#   sqlformat --reindent      (sqlparse, Debian python3-sqlparse)
#   pg_format                 (pgFormatter, Debian pgformatter)
#   sql-formatter -l postgresql  (npm sql-formatter, into bench/peers at the
#                             version bench/peers/package-lock.json names)
#   orvalt --layout modern    (the tool, one job), when the tool has the option
#   orvalt_layouts            (the library over the same text in one call,
#                             best of five rounds, and one statement a call
#                             beside the classic layout)
# A peer that is missing is installed first, so the script downloads from
# Debian and npm: it is not part of scripts/test.sh.
#
#   bash bench/peers.sh
#   CORE=3 COUNT=2000 BUILD=build/release bash bench/peers.sh
#
# Each figure is the whole process's wall time, its start-up included, over
# the file's bytes; a run that fails shows its exit status instead.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/release}
core=${CORE:-3}
# The first 2,000 statements of the mixed set (about 0.44 MB): pg_format's
# time grows faster than its input (1,000 statements take it 14 s, 2,000
# take 31 s), so the whole set would keep it busy for the better part of an
# hour.
count=${COUNT:-2000}
tool=$build/bin/orvalt
layouts=$build/bin/orvalt_layouts
if [ ! -x "$tool" ] || [ ! -x "$layouts" ]; then
  echo "usage: bash bench/peers.sh (with $tool and $layouts built: scripts/build.sh release)" >&2
  exit 2
fi

missing=()
command -v sqlformat >/dev/null || missing+=(sqlformat)  # the command of python3-sqlparse
command -v pg_format >/dev/null || missing+=(pgformatter)
if ((${#missing[@]})); then
  echo "peers: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
peers=bench/peers
if [ ! -x "$peers/node_modules/.bin/sql-formatter" ] ||
   [ "$peers/package-lock.json" -nt "$peers/node_modules/.package-lock.json" ]; then
  echo "peers: installing sql-formatter into $peers" >&2
  npm ci --prefix "$peers" --no-audit --no-fund --silent >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sql=$work/mixed.sql
"$layouts" --dump "$sql" --count "$count"
bytes=$(stat -c %s "$sql")

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(lscpu | sed -n 's/^Model name: *//p'), core $core of $(nproc), load average $(cut -d" " -f1 /proc/loadavg)"
echo "the mixed set: $count statements, $bytes bytes in one file"
echo
printf '%-32s %-14s %9s %9s %12s\n' program version seconds MB/s "output"
row() {  # NAME VERSION SECONDS STATUS OUTPUT_BYTES
  local speed
  if [ "$4" -eq 0 ]; then
    speed=$(awk -v b="$bytes" -v s="$3" 'BEGIN { v = b / 1e6 / s; printf(v < 10 ? "%.3g" : "%.1f", v) }')
  else
    speed="exit $4"
  fi
  printf '%-32s %-14s %9s %9s %12s\n' "$1" "$2" "$3" "$speed" "$5"
}
# Runs COMMAND... once on the file, pinned, output to a file of its own.
timed() {  # NAME VERSION COMMAND...
  local name=$1 version=$2 status=0 out=$work/run.out
  shift 2
  { TIMEFORMAT=%R; time taskset -c "$core" "$@" <"$sql" >"$out" 2>"$out.err"; } 2>"$work/time" ||
    status=$?
  row "$name" "$version" "$(tail -n 1 "$work/time")" "$status" "$(stat -c %s "$out")"
  if [ "$status" -ne 0 ]; then sed -n 1,3p "$out.err" | sed 's/^/    /'; fi
}

timed "sqlformat --reindent" "$(sqlformat --version | awk '{print $NF}')" sqlformat --reindent -
timed "pg_format" "$(pg_format --version | awk '{print $NF}')" pg_format -
timed "sql-formatter -l postgresql" "$("$peers/node_modules/.bin/sql-formatter" --version)" \
  "$peers/node_modules/.bin/sql-formatter" -l postgresql
version=$("$tool" --version | awk '{print $NF}')
# Read whole first: grep -q would stop the tool mid-help, and pipefail
# would take that for a failure.
help=$("$tool" --help)
if grep -q -- '--layout' <<<"$help"; then
  whole=()
  # Where whole texts are not yet the default, the file is asked for as one.
  if grep -q -- '--lines .*(the default)' <<<"$help"; then whole=(--whole); fi
  timed "orvalt --layout modern -j 1" "$version" "$tool" --layout modern -j 1 -q --no-progress "${whole[@]}" -
else
  echo "orvalt: this build has no --layout; the library's figures follow"
fi

# The library: the same text in one call, and one statement a call as a
# batch of the tool makes them, modern beside classic.
figures=$(taskset -c "$core" "$layouts" --count "$count")
library() {  # NAME SET COLUMN
  awk -v set="$2" -v col="$3" -v name="$1" -v v="$version" \
    '$1 == set && $2 ~ /^[0-9]+$/ { printf "%-32s %-14s %9s %9s %12s\n", name, v, "-", $col, "-" }' <<<"$figures"
}
library "library, modern, one text" mixed-text 6
library "library, modern, per statement" mixed 6
library "library, classic, per statement" mixed 5
grep '^\* ' <<<"$figures" || true
