#!/usr/bin/env bash
# Runs the database extensions' tests against a real PostgreSQL 15 cluster
# and real SQLite, with Debian's Python (its sqlite3 module can load
# extensions). Fails when either suite fails.
# Usage: tests/extensions/run.sh [BUILD_DIR]   (default build/release)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/release}")
status=0
/usr/bin/python3 "$here/postgresql_test.py" "$build" || status=1
/usr/bin/python3 "$here/sqlite_test.py" "$build" || status=1
exit $status
