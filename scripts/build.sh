#!/usr/bin/env bash
# Configures and builds one tree: release (everything, gcc) or sanitize
# (library, command-line tool, their tests and the fuzzer under clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) or windows (orvalt16.dll,
# orvalt.exe and their Wine tests, cross-built with MinGW-w64).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-release}
case "$tree" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    ;;
  sanitize)
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DORVALT_SANITIZE=ON -DORVALT_FRONTEND=OFF -DORVALT_FUZZ=ON >/dev/null
    ;;
  windows)
    cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake --no-warn-unused-cli \
      -DORVALT_FRONTEND=OFF -DORVALT_BENCH=OFF -DORVALT_FUZZ=OFF >/dev/null
    ;;
  *) echo "usage: build.sh [release|sanitize|windows]" >&2; exit 2 ;;
esac
cmake --build "build/$tree" -j "$(nproc)"
