#!/usr/bin/env bash
# orvalt digest against a real server: a workload of a few dozen query
# shapes goes to a throwaway PostgreSQL 15 cluster with pg_stat_statements
# preloaded and every statement and its duration logged, and every group the
# tool makes of the log must be what the server's own statistics count.
# Usage: run.sh ORVALT_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
orvalt=$(realpath "${1:?usage: run.sh ORVALT_BINARY}")
pgbin=/usr/lib/postgresql/15/bin
for tool in "$pgbin/initdb" "$pgbin/pg_ctl" "$pgbin/psql"; do
  [ -x "$tool" ] || { echo "digest: $tool missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

# The server refuses to run as root: as root, run it as a user of its own.
as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=orvalt-pg
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  as_owner=(runuser -u "$owner" --)
fi

work=$(mktemp -d /tmp/orvalt-digest.XXXXXX)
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

"${as_owner[@]}" "$pgbin/initdb" -D "$work/data" -U orvalt --auth=trust -E UTF8 --locale=C \
  >"$work/initdb.out" 2>&1 || { cat "$work/initdb.out" >&2; exit 1; }

/usr/bin/python3 "$here/digest_e2e.py" --orvalt "$orvalt" --pgbin "$pgbin" --data "$work/data" \
  --socket "$work/sock" --work "$work" --as-owner "${as_owner[*]}"
