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

# A display of our own, the first free one from :71 on.
display=71
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
export ORVALT_SETTINGS_DIR
ORVALT_SETTINGS_DIR=$(mktemp -d)
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$ORVALT_SETTINGS_DIR"
}
trap cleanup EXIT
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
# The settings file every start needs, written as the installer writes it.
"$bin/orvalt16-setup" >/dev/null

# shot NAME COMMAND...: starts COMMAND, waits for its visible window, takes
# the picture, ends COMMAND.
shot() {
  local name=$1
  shift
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
  import -window "$wid" "$out/$name.png"
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  program=
  echo "wrote $out/$name.png ($(identify -format '%wx%h' "$out/$name.png"))"
}

shot mainwindow "$bin/ORVALT16" screenshot
for window in intro features demo about; do
  shot "$window" "$bin/orvalt16_window_viewer" "$window"
done
shot help "$bin/orvalt16_window_viewer" help 4
