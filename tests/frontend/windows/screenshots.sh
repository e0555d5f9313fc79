#!/usr/bin/env bash
# Takes a picture of each of the six windows under Xvfb, so that each can
# be looked at: the main window from the program itself (started with a
# command line, which skips the intro and features windows), the five others
# from orvalt16_window_viewer.
# usage: screenshots.sh BIN_DIR [OUT_DIR]   -> OUT_DIR/<window>.png
set -euo pipefail
bin=$(cd "${1:?usage: screenshots.sh BIN_DIR [OUT_DIR]}" && pwd)
out=${2:-.}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb xdotool import identify; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing" >&2; exit 1; }
done

tmp=$(mktemp -d)
xvfb=
program=
cleanup() {
  # Only what this script started: the window, then the X server.
  local status=$?
  set +e
  if [ -n "$program" ]; then kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

# A display number of the server's own choosing, so parallel runs never meet.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "screenshots: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export ORVALT_SETTINGS_DIR="$tmp/settings/"
mkdir -p "$ORVALT_SETTINGS_DIR"

# The settings file every start needs, written as the installer writes it.
"$bin/orvalt16-setup" >/dev/null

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
