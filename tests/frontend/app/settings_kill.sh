#!/usr/bin/env bash
# settings_kill.sh BIN_DIR: a real ORVALT16, started as a new user would,
# stores "Display=NO" from its features window and is stopped at one step
# of that save ($ORVALT_TEST_STOP_SAVE_AT) and killed there with SIGKILL;
# the next start must succeed, with the old value or the new one. Then the
# refusals at start end with a non-zero status.
# Needs an X server (with_xvfb.sh) and xdotool.
set -euo pipefail
bin=$(cd "${1:?usage: settings_kill.sh BIN_DIR}" && pwd)
source "$(dirname "$0")/settings_support.sh"

# keys_to WINDOW KEY...
keys_to() {
  timeout 2 xdotool windowfocus --sync "$1" 2>/dev/null || true
  shift
  xdotool key --clearmodifiers "$@"
}
stopped() { [[ $(ps -o stat= -p "$1" 2>/dev/null) == T* ]]; }

# start_and_tick: an interactive start up to the features window, whose
# "Do not display this form again" is ticked before Continue. Every other
# window on the way (intro, the font notice) is answered with Enter.
start_and_tick() {
  ORVALT_TEST_STOP_SAVE_AT=$1 "$bin/ORVALT16" >"$tmp/program.log" 2>&1 &
  pid=$!
  local features="" tries=150 w name
  while ((tries-- > 0)); do
    kill -0 "$pid" 2>/dev/null || return 1
    features=$(window_of "$pid" 'Welcome to Orvalt')
    [ -n "$features" ] && break
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      name=$(xdotool getwindowname "$w" 2>/dev/null || true)
      [[ $name == "16 bit Orvalt." ]] && return 1
      keys_to "$w" Return
    done
    sleep 0.2
  done
  [ -n "$features" ] || return 1
  sleep 0.3
  # Focusing the window activates it, which puts the focus on Continue
  # before the keys arrive; from there back to the check box.
  keys_to "$features" shift+Tab shift+Tab space alt+c
}

# quiet_start_succeeds: a start with a command line reaches its main window
# and shows nothing else.
quiet_start_succeeds() {
  "$bin/ORVALT16" quiet >"$tmp/program.log" 2>&1 &
  pid=$!
  local tries=100 shown="" result=1
  while ((tries-- > 0)); do
    kill -0 "$pid" 2>/dev/null || break
    # One look at all its windows: the main window, or a box in its stead.
    shown=$(titles "$pid")
    if grep -qx '16 bit Orvalt.' <<<"$shown"; then
      shown=$(grep -vx '16 bit Orvalt.' <<<"$shown" || true)
      [ -z "$shown" ] && result=0
      break
    fi
    [ -n "$shown" ] && break
    sleep 0.1
  done
  [ -z "$shown" ] || echo "shown instead of (or beside) the main window: $shown" >&2
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  return "$result"
}

display_value() { grep -a '^Display=' "$ORVALT_SETTINGS_DIR/orvalt16.ini" | tr -d '\r'; }

# step  -> the value the next start finds: the old one until "ini.tmp" is
# complete, the new one after (put in place at start when it was not yet).
declare -A expected=(
  [create-temp]=YES [write-temp]=YES [write-rest]=YES [sync-temp]=NO
  [put-in-place]=NO [sync-folder]=NO [done]=NO
)
for step in create-temp write-temp write-rest sync-temp put-in-place sync-folder done; do
  export ORVALT_SETTINGS_DIR="$tmp/$step/"
  mkdir -p "$ORVALT_SETTINGS_DIR"
  "$bin/orvalt16-setup" >/dev/null
  if ! start_and_tick "$step"; then
    fail "$step: no features window to tick ($(titles "$pid" | tr '\n' ' '))"
    kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""
    continue
  fi
  for _ in $(seq 100); do stopped "$pid" && break; sleep 0.1; done
  if ! stopped "$pid"; then
    fail "$step: the save never reached this step"
    kill -9 "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""
    continue
  fi
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  if ! quiet_start_succeeds; then
    fail "$step: the start after the kill did not succeed"
    continue
  fi
  value=$(display_value)
  if [ -e "$ORVALT_SETTINGS_DIR/ini.tmp" ]; then
    fail "$step: ini.tmp is still there"
  elif [ "$value" != "Display=${expected[$step]}" ]; then
    fail "$step: the next start found $value, not Display=${expected[$step]}"
  elif ! "$bin/orvalt16-setup" >/dev/null 2>&1; then
    fail "$step: orvalt16-setup finds the file damaged"
  else
    ok "killed at $step: the next start succeeds with $value"
  fi
done

# refused_start_status SETUP TITLE: the start refuses with the box TITLE
# and, once it is answered, ends with a status other than 0.
refused_start_status() {
  "$bin/ORVALT16" quiet >"$tmp/program.log" 2>&1 &
  pid=$!
  local box="" status=0
  for _ in $(seq 100); do
    box=$(window_of "$pid" "$1")
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "no \"$1\" box: $(titles "$pid")" >&2; return 1; }
  keys_to "$box" Return
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || status=$?
  pid=""
  echo "$status"
}
export ORVALT_SETTINGS_DIR="$tmp/refused/"
mkdir -p "$ORVALT_SETTINGS_DIR"
"$bin/orvalt16-setup" >/dev/null
printf 'changed by hand\r\n' >>"$ORVALT_SETTINGS_DIR/orvalt16.ini"
status=$(refused_start_status 'Ini file is corrupted!') || status=""
if [ -n "$status" ] && [ "$status" -ne 0 ]; then ok "a corrupted file ends the start with status $status"; else fail "corrupted file: status ${status:-none}"; fi
rm "$ORVALT_SETTINGS_DIR/orvalt16.ini"
status=$(refused_start_status 'Disk Error') || status=""
if [ -n "$status" ] && [ "$status" -ne 0 ]; then ok "a missing file ends the start with status $status"; else fail "missing file: status ${status:-none}"; fi

report
