#!/usr/bin/env bash
# Configures and builds one tree: release (everything, gcc) or sanitize
# (library, command-line tool, their tests and the fuzzer under clang with
# AddressSanitizer and UndefinedBehaviorSanitizer), windows (orvalt16.dll,
# orvalt.exe and their Wine tests, cross-built with MinGW-w64) or web (the
# engine for WebAssembly in build/wasm, the page that runs it in build/web).
#
#   build.sh [TREE] [-DNAME=VALUE ...]   extra -D options go to CMake
#
# CMake's own messages are filtered to its warnings and errors, so that a
# warning shows without the usual configure chatter.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-release}
shift || true
extra=("$@")
configure() {
  local log status=0
  log=$(mktemp)
  cmake "$@" "${extra[@]}" >"$log" 2>&1 || status=$?
  grep -vE '^-- ' "$log" || true
  rm -f "$log"
  return "$status"
}
case "$tree" in
  release)
    configure -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    ;;
  sanitize)
    configure -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DORVALT_SANITIZE=ON -DORVALT_FRONTEND=OFF -DORVALT_FUZZ=ON
    ;;
  windows)
    configure -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake --no-warn-unused-cli \
      -DORVALT_FRONTEND=OFF -DORVALT_BENCH=OFF -DORVALT_FUZZ=OFF
    ;;
  web)
    configure -S web -B build/wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/web/wasm32-wasi.cmake" \
      -DORVALT_WEB_DIR="$PWD/build/web"
    exec cmake --build build/wasm -j "$(nproc)"
    ;;
  *) echo "usage: build.sh [release|sanitize|windows|web] [-DNAME=VALUE ...]" >&2; exit 2 ;;
esac
cmake --build "build/$tree" -j "$(nproc)"
