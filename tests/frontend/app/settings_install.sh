#!/usr/bin/env bash
# settings_install.sh BUILD_DIR: what orvalt16-setup says and does with a
# missing, intact and damaged settings file (--repair included), and the
# signed default that an install puts into the data folder, which a user
# without a settings file starts with. Needs an X server (with_xvfb.sh).
set -euo pipefail
build=$(cd "${1:?usage: settings_install.sh BUILD_DIR}" && pwd)
source "$(dirname "$0")/settings_support.sh"

# setup ARGS...: runs orvalt16-setup, keeps its output in $out and status in $rc.
setup() {
  rc=0
  out=$("$build/bin/orvalt16-setup" "$@" 2>&1) || rc=$?
}
export ORVALT_SETTINGS_DIR="$tmp/settings/"
ini="$ORVALT_SETTINGS_DIR/orvalt16.ini"
setup
check "a missing file is written" test "$rc" -eq 0 -a -f "$ini"
cp "$ini" "$tmp/fresh"
setup --repair
check "an intact file is left as it is, even with --repair" \
  bash -c '[[ $0 -eq 0 && $1 == *"left as it is"* ]] && ! test -e "$2.bad"' "$rc" "$out" "$ini"

sed -i 's/Display=YES/Display=NO/' "$ini"
cp "$ini" "$tmp/damaged"
setup
check "a damaged file is reported with the way to repair it" \
  bash -c '[[ $0 -ne 0 && $1 == *"is corrupted"* && $1 == *"orvalt16-setup --repair"* ]]' "$rc" "$out"
check "without --repair the damaged file stays" cmp -s "$ini" "$tmp/damaged"
setup --repair
check "--repair keeps the damaged file as .bad and writes a fresh one" \
  bash -c '[[ $0 -eq 0 ]] && cmp -s "$1" "$2" && cmp -s "$1.bad" "$3"' "$rc" "$ini" "$tmp/fresh" "$tmp/damaged"
rm "$ini"
setup --repair
check "--repair writes a missing file" cmp -s "$ini" "$tmp/fresh"

# Another user's files, as root only: what that user's orvalt16-setup says
# of a settings file it cannot read, and that --repair touches no file that
# is not the caller's (the user's of root's, root's of the user's).
if [ "$(id -u)" -eq 0 ]; then
  shared=$(mktemp -d)
  chmod 755 "$shared"
  mkdir "$shared/cfg" "$shared/bin"
  # The build tree may lie in a folder the other user cannot enter (a clone
  # in a private temporary folder): the user runs a copy of the program.
  cp "$build/bin/orvalt16-setup" "$shared/bin/"
  chmod 755 "$shared/bin" "$shared/bin/orvalt16-setup"
  as_nobody() {
    rc=0
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$shared" ORVALT_SETTINGS_DIR="$shared/cfg/" "$shared/bin/orvalt16-setup" "$@" 2>&1) || rc=$?
  }
  cp "$tmp/fresh" "$shared/cfg/orvalt16.ini"
  chmod 600 "$shared/cfg/orvalt16.ini"
  as_nobody
  check "a file the user cannot read is called unreadable, with the reason (said: $out)" \
    bash -c '[[ $0 -ne 0 && $1 == *"cannot read"* && $1 == *"Permission denied"* && $1 != *corrupt* ]]' "$rc" "$out"
  check "the unreadable file stays" cmp -s "$shared/cfg/orvalt16.ini" "$tmp/fresh"
  cp "$tmp/damaged" "$shared/cfg/orvalt16.ini"
  chmod 644 "$shared/cfg/orvalt16.ini"
  chown 65534:65534 "$shared/cfg"
  as_nobody --repair
  check "--repair leaves a damaged file of another user in the caller's own folder (said: $out)" \
    bash -c '[[ $0 -ne 0 && $1 == *"belongs to another user"* ]] && cmp -s "$2" "$3" && ! test -e "$2.bad"' \
    "$rc" "$out" "$shared/cfg/orvalt16.ini" "$tmp/damaged"
  chown 65534:65534 "$shared/cfg/orvalt16.ini"
  rc=0
  out=$(ORVALT_SETTINGS_DIR="$shared/cfg/" "$build/bin/orvalt16-setup" --repair 2>&1) || rc=$?
  check "root's --repair leaves the user's damaged file (said: $out)" \
    bash -c '[[ $0 -ne 0 ]] && cmp -s "$1" "$2" && ! test -e "$1.bad"' "$rc" "$shared/cfg/orvalt16.ini" "$tmp/damaged"
  rm -rf "$shared"
fi

# An install into a prefix of its own (its installer run writes into a
# settings folder of the test's own): the signed default lands in the data
# folder, and a user without a settings file starts with a copy of it.
export ORVALT_SETTINGS_DIR="$tmp/installer/"
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; exit 1; }
default=$(find "$tmp/prefix" -path '*/orvalt/orvalt16.ini' | head -n1)
check "the install puts a signed default into the data folder" \
  bash -c '[[ -n $0 ]] && cmp -s "$0" "$1"' "$default" "$tmp/fresh"

export ORVALT_SETTINGS_DIR="$tmp/other user/config/"
"$tmp/prefix/bin/ORVALT16" quiet >"$tmp/program.log" 2>&1 &
pid=$!
shown=""
for _ in $(seq 100); do
  shown=$(titles "$pid" | head -n1)
  [ -n "$shown" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
check "a user without a settings file starts with the default (shown: ${shown:-nothing})" \
  test "$shown" = "16 bit Orvalt."
check "the default was copied into the user's settings folder" \
  cmp -s "$ORVALT_SETTINGS_DIR/orvalt16.ini" "$tmp/fresh"

# The same on an interactive start, whose intro window reads the file first:
# each window on the way (intro, font notice, features) is answered with
# Enter until the main window shows; a "Disk Error" box would end the start.
export ORVALT_SETTINGS_DIR="$tmp/third user/"
"$tmp/prefix/bin/ORVALT16" >"$tmp/program.log" 2>&1 &
pid=$!
seen=()
reached=no
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  [ -n "$(window_of "$pid" '16 bit Orvalt\.')" ] && { reached=yes; break; }
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    seen+=("$(xdotool getwindowname "$w" 2>/dev/null || true)")
    timeout 2 xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --clearmodifiers Return 2>/dev/null || true
  done
  sleep 0.2
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
check "an interactive start without a settings file reaches the main window (on the way: $(printf '%s; ' "${seen[@]}" | tr -s ' ' | head -c 200))" \
  test "$reached" = yes

report
