#!/usr/bin/env bash
# Error positions against real databases: broken statements go to a
# throwaway PostgreSQL 15 cluster and to SQLite, and orvalt must put its
# marker under the token each of them names.
# Usage: run.sh ORVALT_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
orvalt=$(realpath "${1:?usage: run.sh ORVALT_BINARY}")
pgbin=/usr/lib/postgresql/15/bin
for tool in "$pgbin/initdb" "$pgbin/pg_ctl" "$pgbin/psql"; do
  [ -x "$tool" ] || { echo "positions: $tool missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

# The server refuses to run as root: as root, run it as a user of its own.
as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=orvalt-pg
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  as_owner=(runuser -u "$owner" --)
fi

work=$(mktemp -d /tmp/orvalt-positions.XXXXXX)
cleanup() {
  if [ -f "$work/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
chmod 755 "$work"
mkdir "$work/sock"
chown "$owner" "$work" "$work/sock"

cc -O -Wall -o "$work/sqlite_offset" "$here/sqlite_offset.c" -lsqlite3
"${as_owner[@]}" "$pgbin/initdb" -D "$work/data" -U orvalt --auth=trust -E UTF8 --locale=C \
  >"$work/initdb.out" 2>&1 || { cat "$work/initdb.out" >&2; exit 1; }

/usr/bin/python3 "$here/positions_e2e.py" --orvalt "$orvalt" --pgbin "$pgbin" --data "$work/data" \
  --socket "$work/sock" --sqlite "$work/sqlite_offset" --as-owner "${as_owner[*]}"
