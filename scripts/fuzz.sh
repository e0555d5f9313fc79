#!/usr/bin/env bash
# Long fuzzing runs outside CI: scripts/fuzz.sh HOURS JOBS
# Builds the sanitized tree, then runs JOBS fuzzer processes for HOURS hours
# over a corpus kept in build/fuzz-corpus (it grows from run to run). Crash
# inputs land in build/fuzz-artifacts; the last lines of each job's log
# give its executions and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:?usage: fuzz.sh HOURS JOBS}
jobs=${2:?usage: fuzz.sh HOURS JOBS}
bash scripts/build.sh sanitize
seconds=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
corpus=build/fuzz-corpus artifacts=build/fuzz-artifacts seeds=build/fuzz-seeds
mkdir -p "$corpus" "$artifacts" "$seeds"
build/sanitize/bin/orvalt_fuzz_seeds data/demo "$seeds" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build/sanitize/bin/orvalt_fuzz -max_total_time="$seconds" -max_len=32771 -timeout=20 \
  -rss_limit_mb=4096 -print_final_stats=1 -dict=fuzz/orvalt.dict \
  -artifact_prefix="$artifacts/" -fork="$jobs" "$corpus" "$seeds"
echo "fuzz: done; findings in $artifacts: $(ls "$artifacts" | wc -l)"
