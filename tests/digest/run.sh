#!/usr/bin/env bash
# orvalt digest against a real server: a workload of a few dozen query
# shapes goes to a throwaway PostgreSQL 15 cluster with pg_stat_statements
# preloaded and every statement and its duration logged, and every group the
# tool makes of the log must be what the server's own statistics count.
# Usage: run.sh ORVALT_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
orvalt=$(realpath "${1:?usage: run.sh ORVALT_BINARY}")
source "$here/../pg_cluster.sh" digest

/usr/bin/python3 "$here/digest_e2e.py" --orvalt "$orvalt" --pgbin "$pgbin" --data "$work/data" \
  --socket "$work/sock" --work "$work" --as-owner "${as_owner[*]}"
