#!/usr/bin/env bash
# The README's light path, right under its two commands: the library and the
# tool built and installed with nothing but a compiler and CMake. Runs the
# README's own commands into a temporary prefix, checks that the configure
# looked for no Qt, GoogleTest, Benchmark, SQLite, Python, PostgreSQL or
# Node, that it builds without the language server's, the project file's and
# jsonlog's libraries too, and that the installed tool formats.
#   light_path.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PREFIX=$work/prefix

suite=light_path
source "$root/tests/install/common.sh"

/usr/bin/python3 "$root/tests/install/extract_samples.py" "$root/README.md" "$work/samples" >/dev/null ||
  { fail "the README's samples cannot be extracted"; finish; }
if (cd "$root" && bash -e "$work/samples/light/run.sh") >"$work/light.log" 2>&1; then
  pass "the README's light path builds and installs"
else
  fail "the README's light path"; show "$work/light.log"; finish
fi
looked_for=$(grep -E '^_?(Qt6|GTest|benchmark|SQLite3|Python3|PostgreSQL)_[A-Z_]*:|^ORVALT_NODE:|^PKG_CONFIG_EXECUTABLE:' \
  "$root/build/light/CMakeCache.txt" || true)
if [ -z "$looked_for" ]; then
  pass "the light configure looks for no Qt, GoogleTest, Benchmark, SQLite, Python, PostgreSQL or Node"
else
  fail "the light configure looked for: $looked_for"
fi
if [ -x "$PREFIX/bin/orvalt" ] && [ ! -e "$PREFIX/bin/ORVALT16" ] &&
  [ "$(echo 'select a,b from t' | "$PREFIX/bin/orvalt")" = "$(printf 'select a,\n       b\nfrom t')" ]; then
  pass "the installed orvalt formats, and nothing of the desktop program is installed"
else
  fail "the installed tool"; ls -R "$PREFIX" >"$work/tree"; show "$work/tree"
fi
# Without nlohmann's JSON, toml++ and simdjson as well: the tool alone.
if cmake -S "$root" -B "$work/bare" -DORVALT_FRONTEND=OFF -DORVALT_TESTS=OFF -DORVALT_BENCH=OFF \
  -DORVALT_EXTENSIONS=OFF -DORVALT_EDITORS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_tomlplusplus=ON -DCMAKE_DISABLE_FIND_PACKAGE_simdjson=ON \
  >"$work/bare.log" 2>&1 &&
  cmake --build "$work/bare" -j 8 --target orvalt >>"$work/bare.log" 2>&1 &&
  [ "$(echo 'select 1' | "$work/bare/bin/orvalt")" = "select 1" ]; then
  pass "the tool builds and formats without the language server's, the project file's and jsonlog's libraries"
else
  fail "the tool without nlohmann-json, toml++ and simdjson"; show "$work/bare.log"
fi
finish
