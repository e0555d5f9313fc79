#!/usr/bin/env bash
# Long fuzzing runs outside CI: scripts/fuzz.sh HOURS JOBS [classic|modern]
# Builds the sanitized tree, then runs JOBS fuzzer processes for HOURS hours:
# orvalt_fuzz over ORVALT (classic, the default) or orvalt_modern_fuzz over
# the modern layout's properties, over a corpus kept in build/fuzz-corpus
# (build/fuzz-modern-corpus; it grows from run to run). Crash inputs land in
# build/fuzz-artifacts (build/fuzz-modern-artifacts); the last lines of each
# job's log give its executions and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: fuzz.sh HOURS JOBS [classic|modern]"
hours=${1:?$usage}
jobs=${2:?$usage}
case "${3:-classic}" in
  classic) fuzzer=orvalt_fuzz examples=data/demo dict=fuzz/orvalt.dict max_len=32771 kind= ;;
  modern) fuzzer=orvalt_modern_fuzz examples=tests/data/layout dict=fuzz/orvalt_modern.dict
    max_len=16384 kind=-modern ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
bash scripts/build.sh sanitize
seconds=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
corpus=build/fuzz$kind-corpus artifacts=build/fuzz$kind-artifacts seeds=build/fuzz$kind-seeds
mkdir -p "$corpus" "$artifacts" "$seeds"
"build/sanitize/bin/${fuzzer}_seeds" "$examples" "$seeds" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"build/sanitize/bin/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
  -rss_limit_mb=4096 -print_final_stats=1 -dict="$dict" \
  -artifact_prefix="$artifacts/" -fork="$jobs" "$corpus" "$seeds"
echo "fuzz: done; findings in $artifacts: $(ls "$artifacts" | wc -l)"
