#!/usr/bin/env bash
# Error positions against real databases: broken statements go to a
# throwaway PostgreSQL 15 cluster and to SQLite, and orvalt must put its
# marker under the token each of them names.
# Usage: run.sh ORVALT_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
orvalt=$(realpath "${1:?usage: run.sh ORVALT_BINARY}")
source "$here/../pg_cluster.sh" positions

cc -O -Wall -o "$work/sqlite_offset" "$here/sqlite_offset.c" -lsqlite3

/usr/bin/python3 "$here/positions_e2e.py" --orvalt "$orvalt" --pgbin "$pgbin" --data "$work/data" \
  --socket "$work/sock" --sqlite "$work/sqlite_offset" --as-owner "${as_owner[*]}"
