#!/usr/bin/env bash
# run_checked.sh CLOSING_REGEX COMMAND...: runs COMMAND and passes only when
# it exits 0 and its output has a line matching CLOSING_REGEX. Under Wine a
# program that never started can exit 0 with no output at all.
set -uo pipefail
closing=$1
shift
# Windows programs end their lines with CR LF.
output=$("$@" 2>&1 | tr -d '\r')
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
  echo "run_checked: exit status $status"
  exit 1
fi
if ! grep -Eq "^$closing\$" <<<"$output"; then
  echo "run_checked: no closing line matching '$closing'"
  exit 1
fi
