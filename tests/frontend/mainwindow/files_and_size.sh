#!/usr/bin/env bash
# The real ORVALT16 under Xvfb with what a desktop does to it: a file
# dragged from another program onto the input box, Ctrl+O and Ctrl+Shift+S
# through their file dialogs, and the window resized at 192 dpi, its size
# kept for a start on a 96-dpi screen, where it is half as many pixels
# (WORK_DIR/resized-192.png shows the larger window).
# usage: files_and_size.sh BIN_DIR DRAG_SOURCE [WORK_DIR]
set -euo pipefail
bin=$(cd "${1:?usage: files_and_size.sh BIN_DIR DRAG_SOURCE [WORK_DIR]}" && pwd)
drag_source=${2:?usage: files_and_size.sh BIN_DIR DRAG_SOURCE [WORK_DIR]}
work=${3:-$(mktemp -d)}
dpi=192
source "$(dirname "$0")/xvfb_common.sh"
need xprop xrdb
crlf=$'\r\n'
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
src_pid=""
# The drag source too, then what xvfb_common.sh started, keeping the status.
trap 'st=$?; if [ -n "$src_pid" ]; then kill "$src_pid" 2>/dev/null || true; fi; (exit $st); cleanup' EXIT
# The files go into the run's own folder, so that no earlier run's are met.
files=$tmp/files
mkdir -p "$files"

# size_of WID: "WIDTHxHEIGHT" of the window, in pixels.
size_of() {
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  echo "${WIDTH}x$HEIGHT"
}
# near A B: whether the sizes A and B ("WxH") differ by at most 2 pixels.
near() {
  local aw=${1%x*} ah=${1#*x} bw=${2%x*} bh=${2#*x}
  [ $((aw - bw)) -ge -2 ] && [ $((aw - bw)) -le 2 ] && [ $((ah - bh)) -ge -2 ] && [ $((ah - bh)) -le 2 ]
}
# window_titled TITLE: waits for the program's window TITLE, prints its id.
window_titled() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null | head -n1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# gone TITLE: waits until the program's window TITLE has closed.
gone() {
  for _ in $(seq 100); do
    xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# titles_of PID: the titles of the visible windows of PID.
titles_of() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
    printf '"%s" ' "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
# drag_onto_input FILE: a new drag source drags FILE onto the input box,
# which lies below the first label, at the window's left.
drag_onto_input() {
  if [ -n "$src_pid" ]; then kill "$src_pid" 2>/dev/null || true; wait "$src_pid" 2>/dev/null || true; fi
  "$drag_source" "$1" >"$work/drag.log" 2>&1 &
  src_pid=$!
  local src=""
  for _ in $(seq 100); do
    src=$(xdotool search --onlyvisible --pid "$src_pid" 2>/dev/null | head -n1) || true
    [ -n "$src" ] && break
    sleep 0.1
  done
  sleep 0.3
  xdotool mousemove --sync --window "$src" 40 40 mousedown 1
  sleep 0.3
  for x in 150 200 250; do xdotool mousemove --window "$wid" "$x" 100; sleep 0.2; done
  xdotool mouseup 1
}
# format_and_copy: Enter formats (the default button), Alt+C copies.
format_and_copy() {
  xdotool windowfocus --sync "$wid"
  press Return
  sleep 0.3
  press alt+c
}
ini=$ORVALT_SETTINGS_DIR/orvalt16.ini

# ---- at 192 dpi: resizing, never below the design ------------------------------
start_program
design=$(size_of "$wid")
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
if grep -q "program specified minimum size: ${design/x/ by }" <<<"$hints"; then
  ok "the window manager is told the design size $design is the least"
else
  fail "minimum size hint is not $design: $hints"
fi
xdotool windowsize --sync "$wid" 1500 1100
sleep 0.5
[ "$(size_of "$wid")" = 1500x1100 ] && ok "resized to 1500x1100" || fail "resized to $(size_of "$wid")"
# A picture of the larger window with a statement formatted, to look at.
xdotool windowfocus --sync "$wid"
put_clipboard "select d.name, count(*) from dept d, emp e where d.id = e.dept_id and e.id in (select x.emp_id from bonus x where x.year = 2024) group by d.name"
press alt+p
sleep 1
import -window "$wid" "$work/resized-192.png"
press alt+x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait "$app_pid" 2>/dev/null || true
app_pid=""
kept=$(grep -a '^Size=' "$ini" | tr -d '\r' || true)
# 1500 device pixels are 750 at the scale of 2, 11250 twips.
if [[ "$kept" == Size=11250x* ]]; then ok "the size is kept as $kept"; else fail "settings hold \"$kept\""; fi

# ---- the same settings at 96 dpi: half as many pixels --------------------------
new_screen 96
start_program
# The program started at all: the file it re-signed passes its check.
now=$(size_of "$wid")
if near "$now" 750x550; then ok "at 96 dpi the kept size is $now"; else fail "at 96 dpi the window is $now, not 750x550"; fi

# ---- a file dragged from another program onto the input box --------------------
printf 'select a,b from t' >"$files/dragged.sql"
put_clipboard 'not this'
drag_onto_input "$files/dragged.sql"
sleep 0.5
format_and_copy
if wait_clipboard "select a,${crlf}       b ${crlf}from t" 2>/dev/null; then
  ok "the dragged file was loaded and formatted"
else
  fail "the dragged file did not reach the input box (drag: $(tr '\n' ' ' <"$work/drag.log"))"
fi
grep -qx copied "$work/drag.log" && ok "the drop was taken as a copy" || fail "the drag ended: $(cat "$work/drag.log")"

# A file over the limit: the limit's message, and the box keeps its text.
head -c 5000 /dev/zero | tr '\0' x >"$files/long.sql"
drag_onto_input "$files/long.sql"
if answer_box 'The input string is too long for the current executable settings!' Return; then
  ok "a dragged file over the limit gets the limit's message"
else
  fail "no too-long message for a dragged file over the limit"
fi
format_and_copy
wait_clipboard "select a,${crlf}       b ${crlf}from t" 2>/dev/null &&
  ok "the input box kept the statement it had" || fail "the input box changed"

# ---- Ctrl+O and Ctrl+Shift+S through their dialogs ------------------------------
printf 'select c,d\nfrom u' >"$files/opened.sql"
xdotool windowfocus --sync "$wid"
press ctrl+o
if dialog=$(window_titled Open); then
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 5 "$files/opened.sql"
  press Return
  gone Open || fail "the Open dialog stayed"
  format_and_copy
  wait_clipboard "select c,${crlf}       d ${crlf}from u" 2>/dev/null &&
    ok "Ctrl+O opened the file" || fail "Ctrl+O did not load the file"
else
  fail "Ctrl+O showed no Open dialog"
fi
xdotool windowfocus --sync "$wid"
press ctrl+shift+s
if dialog=$(window_titled 'Save formatted as'); then
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 5 "$files/saved"
  press Return
  gone 'Save formatted as' || fail "the Save dialog stayed"
  # The dialog adds the .sql suffix to a name without one.
  if printf '%s' "select c,${crlf}       d ${crlf}from u${crlf}" | cmp -s - "$files/saved.sql"; then
    ok "Ctrl+Shift+S saved the formatted statement"
  else
    fail "Ctrl+Shift+S saved: $(od -c "$files/saved.sql" 2>&1 | head -3)"
  fi
else
  fail "Ctrl+Shift+S showed no Save dialog"
fi

xdotool windowfocus --sync "$wid"
press alt+x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "Alt+X did not end the program; its windows: $(titles_of "$app_pid")"
  import -window root "$work/end.png" || true
  kill "$app_pid"
fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] && ok "Alt+X ended the program" || fail "ended with status $status"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
