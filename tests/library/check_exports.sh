#!/usr/bin/env bash
# The shared library exports exactly the entries of orvalt16.h (ORVALT,
# MYBEEP, ORVALTBEEPHOOK, ORVALTVERSION) and the calls of orvalt/orvalt.h
# (orvalt_format, orvalt_locate, orvalt_free, orvalt_normalize,
# orvalt_fingerprint):
#   check_exports.sh <nm> <liborvalt16.so>
set -euo pipefail
nm=$1
lib=$2
names=(MYBEEP ORVALT ORVALTBEEPHOOK ORVALTVERSION orvalt_format orvalt_locate orvalt_free
  orvalt_normalize orvalt_fingerprint)
actual=$("$nm" -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sort)
expected=$(printf '%s\n' "${names[@]}" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported names differ from ${names[*]}:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
"$nm" -D --defined-only "$lib"
echo "exports: ok"
