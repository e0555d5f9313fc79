# Sourced by the tests that run a throwaway PostgreSQL 15 cluster as an
# unprivileged user:  source tests/pg_cluster.sh NAME
# Makes the cluster in $work/data (superuser orvalt, trust, UTF8, C locale)
# with the socket folder $work/sock, and sets pgbin, owner and as_owner (the
# command prefix that runs as the cluster's owner). $work, the cluster in it
# stopped, goes when the shell exits.
pgbin=/usr/lib/postgresql/15/bin
for tool in "$pgbin/initdb" "$pgbin/pg_ctl" "$pgbin/psql"; do
  [ -x "$tool" ] || { echo "$1: $tool missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done

# The server refuses to run as root: as root, run it as a user of its own.
as_owner=()
owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=orvalt-pg
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  as_owner=(runuser -u "$owner" --)
fi

work=$(mktemp -d "/tmp/orvalt-$1.XXXXXX")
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
