#!/usr/bin/env bash
# Sets everything up and runs every test: the sanitized tree first (library,
# command-line tool, fuzzer), then the release tree (desktop program,
# end-to-end tests under Xvfb, the library from C and Python).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# Warnings are errors in the tests' builds (ORVALT_WERROR).
bash scripts/build.sh sanitize -DORVALT_WERROR=ON
ctest --test-dir build/sanitize --output-on-failure -j "$(nproc)"

bash scripts/build.sh release -DORVALT_WERROR=ON
ctest --test-dir build/release --output-on-failure -j "$(nproc)"

# orvalt16.dll and orvalt.exe, cross-built with MinGW-w64 and tested under Wine.
bash scripts/test-windows.sh
bash tests/install/readme_samples.sh build/release
# The README's light path: the library and the tool with a compiler and CMake only.
bash tests/install/light_path.sh
bash tests/install/packages.sh

# The browser page, built for WebAssembly, in headless chromium.
bash tests/web/run.sh

# The PostgreSQL and SQLite extensions, against real servers.
bash tests/extensions/run.sh build/release
# Error positions against a throwaway PostgreSQL cluster and SQLite.
bash tests/positions/run.sh build/release/bin/orvalt
# orvalt digest's groups against pg_stat_statements on a throwaway cluster.
bash tests/digest/run.sh build/release/bin/orvalt
# The modern layout keeps what statements mean, against a throwaway PostgreSQL cluster.
bash tests/meaning/run.sh build/release
# The Python package orvalt, against the release tree's tool.
bash scripts/test-python.sh
