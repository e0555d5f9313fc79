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
suite=light_path
source "$root/tests/install/common.sh"
start_in_scratch

run_readme_commands light "the README's light path builds and installs" "the README's light path"
nothing_looked_for "$root/build/light/CMakeCache.txt" \
  '^_?(Qt6|GTest|benchmark|SQLite3|Python3|PostgreSQL)_[A-Z_]*:|^ORVALT_NODE:|^PKG_CONFIG_EXECUTABLE:' \
  "the light configure looks for no Qt, GoogleTest, Benchmark, SQLite, Python, PostgreSQL or Node" \
  "the light configure looked for"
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
