#!/usr/bin/env bash
# The modern layout against a real PostgreSQL 15 server: statements of the
# regression kind, each as it is and laid out, must give the same result
# (pg_meaning.py).
# Usage: run.sh [BUILD_DIR]   (default build/release: its orvalt lays them out)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build/release}")
orvalt="$build/bin/orvalt"
for tool in initdb pg_ctl psql; do
  [ -x "/usr/lib/postgresql/15/bin/$tool" ] ||
    { echo "meaning: $tool missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done
help=$("$orvalt" --help 2>&1) || true
[[ $help == *--layout* ]] || { echo "meaning: $orvalt has no --layout option" >&2; exit 1; }
command=("$orvalt" --layout modern --whole -q)
generator=()
[ -x "$build/bin/orvalt_generate_texts" ] && generator=(--generator "$build/bin/orvalt_generate_texts")
/usr/bin/python3 "$here/pg_meaning.py" "${generator[@]}" "${command[@]}"
