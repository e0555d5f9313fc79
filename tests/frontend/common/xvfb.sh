# Sourced by the scripts that need a real X server: a private Xvfb on a
# display number of the server's own choosing, so parallel runs never meet,
# and a settings folder of the run's own.

# start_xvfb LOG [DPI]: starts the server, exports DISPLAY, sets xvfb_pid.
# With DPI the screen is as a desktop at that scale has it: as many pixels
# more as the scale says (1280x1024 at 96 dpi, 2560x2048 at 192), and
# Xft.dpi set (see set_screen_dpi).
start_xvfb() {
  local log=$1 dpi=${2:-96} fd_file
  fd_file=$(mktemp)
  # -noreset: the server would otherwise reset whenever its last client
  # leaves, and refuse the next one for a moment.
  Xvfb -displayfd 3 -screen 0 "$((1280 * dpi / 96))x$((1024 * dpi / 96))x24" -nolisten tcp -noreset 3>"$fd_file" >"$log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [ -s "$fd_file" ] && break; sleep 0.1; done
  if [ ! -s "$fd_file" ]; then
    echo "Xvfb did not start" >&2
    cat "$log" >&2
    rm -f "$fd_file"
    return 1
  fi
  export DISPLAY=":$(cat "$fd_file")"
  rm -f "$fd_file"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  [ -z "${2:-}" ] || set_screen_dpi "$dpi"
}

# set_screen_dpi DPI: the scale a desktop sets for its programs, as the X
# resource Xft.dpi; programs started after it take it up.
set_screen_dpi() {
  echo "Xft.dpi: $1" | xrdb -merge
  xrdb -query | grep -qx "Xft.dpi:	$1" || { echo "xrdb did not take Xft.dpi $1" >&2; return 1; }
}

# stop_xvfb: ends the server started above (and with it anything still
# serving a selection on it).
stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# fresh_settings BIN DIR: the program refuses to start without its settings
# file; the installer writes a fresh one into DIR, which only this run uses.
fresh_settings() {
  local bin=$1 dir=$2
  export ORVALT_SETTINGS_DIR="$dir/"
  mkdir -p "$ORVALT_SETTINGS_DIR"
  if [ -x "$bin/orvalt16-setup" ]; then
    "$bin/orvalt16-setup" >"$dir.setup.log" 2>&1 || { cat "$dir.setup.log" >&2; return 1; }
  fi
}
