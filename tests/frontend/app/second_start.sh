#!/usr/bin/env bash
# second_start.sh BINDIR: ORVALT16 started as a new user would (installer,
# then the program through whatever it shows on the way), then a second copy
# beside it: the second copy is refused and ends, the first runs on.
# Needs an X server (with_xvfb.sh) and xdotool.
set -euo pipefail
bin=$1
settings=$(mktemp -d)
export ORVALT_SETTINGS_DIR=$settings
export QT_QPA_PLATFORM=xcb
pids=()
answered=$(mktemp -u)
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$settings" "$answered".*
}
trap cleanup EXIT
fail() { echo "second_start: $*" >&2; exit 1; }

# Waits until process $1 shows a window titled exactly $2 and prints its id.
# Any other window it shows on the way (intro, font notice, features) is
# answered with Enter, which presses its default button.
wait_for_window() {
  local pid=$1 title=$2 tries=150 id name
  while ((tries-- > 0)); do
    kill -0 "$pid" 2>/dev/null || return 2
    local others=()
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      name=$(xdotool getwindowname "$id" 2>/dev/null || true)
      if [[ $name == "$title" ]]; then
        echo "$id"
        return 0
      fi
      [[ $name == "16 bit Orvalt." ]] && { echo "main window of pid $pid shown" >&2; return 3; }
      others+=("$id")
    done
    if ((${#others[@]})); then
      echo "${others[-1]}" >>"$answered.$pid"
      timeout 2 xdotool windowfocus --sync "${others[-1]}" 2>/dev/null || true
      xdotool key --clearmodifiers Return 2>/dev/null || true
    fi
    sleep 0.2
  done
  return 1
}

"$bin/orvalt16-setup"
[[ -f $settings/orvalt16.ini ]] || fail "orvalt16-setup wrote no settings file"

"$bin/ORVALT16" &
first=$!
pids+=("$first")
wait_for_window "$first" "16 bit Orvalt." >/dev/null || fail "the first copy did not reach its main window"
# A new user's first start goes through the intro and the features window.
shown=$(sort -u "$answered.$first" 2>/dev/null | wc -l)
((shown >= 2)) || fail "the first copy showed $shown window(s) before its main window, not intro and features"
cp "$settings/orvalt16.ini" "$settings/before"

"$bin/ORVALT16" &
second=$!
pids+=("$second")
rc=0
refusal=$(wait_for_window "$second" "orvalt is already running!") || rc=$?
((rc == 0)) || fail "the second copy showed no refusal (status $rc)"
timeout 2 xdotool windowfocus --sync "$refusal" 2>/dev/null || true
xdotool key --clearmodifiers Return

for _ in $(seq 50); do kill -0 "$second" 2>/dev/null || break; sleep 0.2; done
kill -0 "$second" 2>/dev/null && fail "the second copy did not end after the refusal"
status=0
wait "$second" || status=$?
((status != 0)) || fail "the refused second copy ended with status 0"

kill -0 "$first" 2>/dev/null || fail "the first copy ended too"
xdotool search --onlyvisible --pid "$first" --name '^16 bit Orvalt\.$' >/dev/null \
  || fail "the first copy's main window is gone"
cmp -s "$settings/before" "$settings/orvalt16.ini" || fail "the second copy changed the settings file"
echo "second_start: the second copy was refused; the first runs on"
