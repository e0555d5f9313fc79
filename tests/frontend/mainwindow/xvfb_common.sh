# Shared by the scripts that drive the real ORVALT16 under Xvfb: a private
# X server, a settings directory of its own, the program started quietly.
# Sourced; expects $bin (the folder with ORVALT16 and liborvalt16.so) and
# $work (a folder for logs and results); $dpi, when set, is the screen's
# scale (see start_xvfb).

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (run scripts/setup.sh)" >&2; exit 1; }
  done
}
need Xvfb xdotool xclip
source "$(dirname "${BASH_SOURCE[0]}")/../common/xvfb.sh"

mkdir -p "$work"
tmp=$(mktemp -d)
app_pid=""
cleanup() {
  # Only what this script started: the program, then the X server (which
  # also ends any xclip still serving a selection on it).
  local status=$?
  set +e
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; fi
  stop_xvfb
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

start_xvfb "$work/xvfb.log" ${dpi:-}
fresh_settings "$bin" "$tmp/settings"

# new_screen DPI: ends the program and the X server, and starts a server at
# DPI; the settings stay.
new_screen() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  app_pid=""
  stop_xvfb
  start_xvfb "$work/xvfb-$1.log" "$1"
}

# put_clipboard TEXT: xclip owns the X clipboard until someone takes it over.
put_clipboard() {
  printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1
  # Only go on once the X server says xclip has it.
  wait_clipboard "$1"
}
get_clipboard() {
  xclip -selection clipboard -o 2>/dev/null
}
# program_owns_clipboard: whether the clipboard's text was put there by the
# program (Qt offers text/plain among its formats; xclip offers only
# UTF8_STRING), rather than still being what xclip put there.
program_owns_clipboard() {
  xclip -selection clipboard -o -target TARGETS 2>/dev/null | grep -qx 'text/plain'
}

# Starts ORVALT16 with an argument, so it starts quietly (no intro window,
# no font set-up, no features window), and waits for its main window.
start_program() {
  "$bin/ORVALT16" quiet >"$work/program.log" 2>&1 &
  app_pid=$!
  wid=""
  for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --pid "$app_pid" --name '^16 bit Orvalt\.$' 2>/dev/null |
      head -n1) || true
    [ -n "$wid" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    echo "ORVALT16 showed no main window; windows on the screen:" >&2
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      echo "  $(xdotool getwindowname "$w")" >&2
    done
    cat "$work/program.log" >&2
    exit 1
  fi
  # No window manager runs here: give the window the keyboard directly.
  xdotool windowfocus --sync "$wid"
  sleep 0.3
}

# answer_box TITLE KEY: waits for the program's window titled TITLE (a
# message box), presses KEY in it, and gives the main window the keyboard
# back.
answer_box() {
  local box=""
  for _ in $(seq 100); do
    box=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null | head -n1) || true
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "no window titled \"$1\"" >&2; return 1; }
  xdotool windowfocus --sync "$box"
  xdotool key --clearmodifiers "$2"
  for _ in $(seq 100); do
    xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool windowfocus --sync "$wid"
  sleep 0.2
}

# press KEY...: keys as xdotool names them, to the focused main window.
press() {
  xdotool key --clearmodifiers "$@"
}

# wait_clipboard EXPECTED: polls the X clipboard for a while.
wait_clipboard() {
  local got=""
  for _ in $(seq 100); do
    got=$(get_clipboard; printf x)
    got=${got%x}
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  printf 'clipboard holds:\n%s\n' "$got" | od -c | head -20 >&2
  return 1
}
