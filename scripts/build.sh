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
  grep -vE '^(-- |Preset CMake variables:$|  [A-Z_]+(:[A-Z]+)?="[^"]*"$|$)' "$log" || true
  rm -f "$log"
  return "$status"
}
# The trees are the presets of CMakePresets.json (web/CMakePresets.json for
# the web tree, a project of its own).
case "$tree" in
  release | sanitize)
    configure --preset "$tree"
    ;;
  windows)
    configure --preset windows --no-warn-unused-cli
    ;;
  web)
    configure -S web --preset web
    exec cmake --build build/wasm -j "$(nproc)"
    ;;
  *) echo "usage: build.sh [release|sanitize|windows|web] [-DNAME=VALUE ...]" >&2; exit 2 ;;
esac
cmake --build --preset "$tree" -j "$(nproc)"
