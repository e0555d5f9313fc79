#!/usr/bin/env bash
# The real ORVALT16 and liborvalt16 under Xvfb: a statement goes onto the
# X clipboard, Alt+P presses "Paste, Format, Copy", and the formatted
# statement must come back from the X clipboard; then Alt+X ends it.
# usage: e2e.sh BIN_DIR [WORK_DIR]
set -euo pipefail
bin=$(cd "${1:?usage: e2e.sh BIN_DIR [WORK_DIR]}" && pwd)
work=${2:-$(mktemp -d)}
source "$(dirname "$0")/xvfb_common.sh"
need od
crlf=$'\r\n'
passes=0
ok() { echo "ok: $*"; passes=$((passes + 1)); }

start_program
title=$(xdotool getwindowname "$wid")
echo "main window: $title"

put_clipboard 'select a,b from t'
press alt+p
wait_clipboard "select a,${crlf}       b ${crlf}from t" || { echo "FAIL: plain statement" >&2; exit 1; }
ok "plain statement formatted through the clipboard"

# Characters outside ASCII, one of them outside Windows-1252, survive the
# trip through the X clipboard and the library.
put_clipboard 'select é,’,名 from t'
press alt+p
wait_clipboard "select é,${crlf}       ’,${crlf}       名 ${crlf}from t" ||
  { echo "FAIL: statement outside ASCII" >&2; exit 1; }
ok "statement outside ASCII came back unchanged around the breaks"

# A statement typed over three lines (CR LF between them, as the input box
# gives them) is formatted as the same statement on one line would be.
put_clipboard "select a,b${crlf}from t${crlf}where x=1"
press alt+p
wait_clipboard "select a,${crlf}       b ${crlf}from t ${crlf}where x=1" ||
  { echo "FAIL: statement over three lines" >&2; exit 1; }
ok "a statement over three lines is formatted as one"

# A statement over the limit is not formatted: the message box comes, and
# the clipboard keeps the statement the user copied, not the last output.
long="select a from t where b='$(printf '%04090d' 0)'"
put_clipboard "$long"
press alt+p
answer_box 'The input string is too long for the current executable settings!' Return
sleep 0.3
program_owns_clipboard && { echo "FAIL: a too-long statement was copied over" >&2; exit 1; }
wait_clipboard "$long" || { echo "FAIL: the too-long statement left the clipboard" >&2; exit 1; }
ok "a too-long statement stays on the clipboard as the user copied it"

# A statement the library refuses goes back exactly as it was, without the
# spaces that filled the call's buffer.
put_clipboard 'BEGIN TRANSACTION'
program_owns_clipboard && { echo "FAIL: xclip does not own the clipboard" >&2; exit 1; }
press alt+p
for _ in $(seq 100); do program_owns_clipboard && break; sleep 0.1; done
program_owns_clipboard || { echo "FAIL: the refused statement was not copied" >&2; exit 1; }
wait_clipboard 'BEGIN TRANSACTION' || { echo "FAIL: refused statement" >&2; exit 1; }
ok "a refused statement comes back without filler"

press alt+x
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: Alt+X did not end the program" >&2; exit 1; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || { echo "FAIL: ORVALT16 ended with status $status" >&2; cat "$work/program.log" >&2; exit 1; }
ok "Alt+X ended the program"
echo "$passes passed, 0 failed"
