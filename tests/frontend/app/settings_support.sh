# Sourced by the settings scripts that drive the real ORVALT16 on an X
# server: a folder of the script's own, the one program it may have running
# ($pid, killed on exit), pass/fail counts, and the program's windows.
export QT_QPA_PLATFORM=xcb
tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0 failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
# check DESCRIPTION COMMAND...: counts COMMAND's success as a pass.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
# report: the counts; the script's status says whether all passed.
report() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# window_of PID TITLE: the id of the visible window of PID titled TITLE.
window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n1 || true
}
# titles PID: the titles of the visible windows of PID, one a line.
titles() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null || true); do
    xdotool getwindowname "$w" 2>/dev/null || true
  done
}
