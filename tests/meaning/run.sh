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
if "$orvalt" --help 2>&1 | grep -q -- '--layout'; then
  command=("$orvalt" --layout modern --whole -q)
else
  work=$(mktemp -d /tmp/orvalt-meaning-driver.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  c++ -std=c++20 -O1 -I "$here/../../library/include" "$here/modern_format.cpp" \
    "$build/lib/liborvalt_core.a" -o "$work/modern_format"
  command=("$work/modern_format")
fi
generator=()
[ -x "$build/bin/orvalt_generate_texts" ] && generator=(--generator "$build/bin/orvalt_generate_texts")
/usr/bin/python3 "$here/pg_meaning.py" "${generator[@]}" "${command[@]}"
