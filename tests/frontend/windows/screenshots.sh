#!/usr/bin/env bash
# Takes a picture of each of the six windows under Xvfb, so that each can
# be looked at: the main window from the program itself (started with a
# command line, which skips the intro and features windows), the five others
# from orvalt16_window_viewer, as the message box of a too-long statement.
# With DPI the X server tells programs that scale (Xft.dpi), as a desktop on
# a high-resolution screen does.
# usage: screenshots.sh BIN_DIR [OUT_DIR [DPI]]   -> OUT_DIR/<window>.png
set -euo pipefail
bin=$(cd "${1:?usage: screenshots.sh BIN_DIR [OUT_DIR [DPI]]}" && pwd)
out=${2:-.}
dpi=${3:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb xdotool import identify ${3:+xrdb}; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

source "$(dirname "$0")/../common/xvfb.sh"
tmp=$(mktemp -d)
program=
cleanup() {
  # Only what this script started: the window, then the X server.
  local status=$?
  set +e
  if [ -n "$program" ]; then kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; fi
  stop_xvfb
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

start_xvfb "$tmp/xvfb.log" $dpi
fresh_settings "$bin" "$tmp/settings"

# shot NAME TITLE COMMAND...: starts COMMAND, waits for its visible window,
# checks that it is the window titled TITLE (not a message box in its way),
# takes the picture, ends COMMAND.
shot() {
  local name=$1 title=$2
  shift 2
  "$@" >/dev/null 2>&1 &
  program=$!
  local wid=
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    kill -0 "$program" 2>/dev/null || { echo "screenshots: $name ended early" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "screenshots: no window for $name" >&2; exit 1; }
  sleep 0.7  # let it paint
  local shown
  shown=$(xdotool getwindowname "$wid" 2>/dev/null || true)
  [ "$shown" = "$title" ] || { echo "screenshots: $name shows \"$shown\", not \"$title\"" >&2; exit 1; }
  import -window "$wid" "$out/$name.png"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
  echo "wrote $out/$name.png ($(identify -format '%wx%h' "$out/$name.png"))"
}

shot mainwindow "16 bit Orvalt." "$bin/ORVALT16" screenshot
# The intro window has no caption: the X window carries the program name.
shot intro "orvalt16_window_viewer" "$bin/orvalt16_window_viewer" intro
shot features "Welcome to Orvalt" "$bin/orvalt16_window_viewer" features
shot demo "Demo" "$bin/orvalt16_window_viewer" demo
shot about "About 16 bit Orvalt" "$bin/orvalt16_window_viewer" about
shot help "Help" "$bin/orvalt16_window_viewer" help 4
shot message "The input string is too long for the current executable settings!" \
  "$bin/orvalt16_window_viewer" message
