#!/usr/bin/env bash
# Every window at the screen's scale, as a desktop on a high-resolution
# screen sets it (Xft.dpi through xrdb): tst_scaling measures the windows
# and their fonts at 96 and 192 dpi, and at 192 with Qt's own scaling off
# (the dpi then reaches the program as its logical one); then a picture of
# each window is taken at both, each twice as large at 192 as at 96.
# usage: scaling.sh BIN_DIR TST_SCALING OUT_DIR   -> OUT_DIR/{96,192}/<window>.png
set -euo pipefail
bin=$(cd "${1:?usage: scaling.sh BIN_DIR TST_SCALING OUT_DIR}" && pwd)
tst=${2:?usage: scaling.sh BIN_DIR TST_SCALING OUT_DIR}
out=${3:?usage: scaling.sh BIN_DIR TST_SCALING OUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xrdb identify; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/setup.sh)" >&2; exit 1; }
done
source "$here/../common/xvfb.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
trap stop_xvfb EXIT
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }

# measure DPI [ENV...]: tst_scaling on a server of its own at DPI.
measure() {
  local dpi=$1
  shift
  start_xvfb "$out/xvfb-$dpi.log" "$dpi"
  if env ORVALT_TEST_DPI="$dpi" "$@" "$tst" -platform xcb >"$out/tst_scaling-$dpi$*.log" 2>&1; then
    ok "windows and fonts at $dpi dpi ${*:-}"
  else
    fail "windows and fonts at $dpi dpi ${*:-} (see $out/tst_scaling-$dpi$*.log)"
    grep -E 'FAIL|Actual|Expected|Loc' "$out/tst_scaling-$dpi$*.log" >&2 || true
  fi
  stop_xvfb
}
measure 96
measure 192
measure 192 QT_ENABLE_HIGHDPI_SCALING=0

bash "$here/../windows/screenshots.sh" "$bin" "$out/96" 96
bash "$here/../windows/screenshots.sh" "$bin" "$out/192" 192
for picture in "$out/96"/*.png; do
  name=$(basename "$picture")
  read -r w1 h1 < <(identify -format '%w %h\n' "$picture")
  read -r w2 h2 < <(identify -format '%w %h\n' "$out/192/$name")
  # Rounding may leave a device pixel either way.
  if [ $((w2 - 2 * w1)) -ge -2 ] && [ $((w2 - 2 * w1)) -le 2 ] &&
    [ $((h2 - 2 * h1)) -ge -2 ] && [ $((h2 - 2 * h1)) -le 2 ]; then
    ok "$name: ${w1}x$h1 at 96 dpi, ${w2}x$h2 at 192"
  else
    fail "$name: ${w1}x$h1 at 96 dpi but ${w2}x$h2 at 192"
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
