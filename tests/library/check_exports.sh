#!/usr/bin/env bash
# The shared library exports exactly ORVALT, MYBEEP, ORVALTBEEPHOOK and
# ORVALTVERSION:
#   check_exports.sh <nm> <liborvalt16.so>
set -euo pipefail
nm=$1
lib=$2
actual=$("$nm" -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sort)
expected=$(printf '%s\n' MYBEEP ORVALT ORVALTBEEPHOOK ORVALTVERSION | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported names differ from ORVALT, MYBEEP, ORVALTBEEPHOOK, ORVALTVERSION:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
"$nm" -D --defined-only "$lib"
echo "exports: ok"
