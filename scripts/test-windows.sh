#!/usr/bin/env bash
# Builds orvalt16.dll and orvalt.exe with MinGW-w64 and runs their tests
# under Wine: in a throwaway Wine prefix, without a display, with one
# wineserver kept alive for the whole run (a server that quits between two
# programs can drop the next one's connection). orvalt.exe is compared with
# the Linux tool of the release tree, which is built first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/release/bin/orvalt ] || bash scripts/build.sh release
bash scripts/build.sh windows

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/orvalt-wine.XXXXXX)
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p
# Creating the prefix prints Wine's own notices; keep them out of the tests.
wine wineboot --init >/dev/null 2>&1 || true
ctest --test-dir build/windows --output-on-failure -j 2
