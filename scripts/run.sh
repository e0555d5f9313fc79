#!/usr/bin/env bash
# Installs what is missing, builds the release tree, puts the first settings
# file in place (an existing one is kept) and starts ORVALT16. Arguments go
# to ORVALT16 (any argument starts it without intro and features windows).
#
# Without a display there is no desktop to show ORVALT16 on: the script then
# formats the demo statements with the command-line tool instead, in the
# desktop program's layout and in the tool's own, so that a headless machine
# still sees the formatter at work, and says how to start the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh release
build/release/bin/orvalt16-setup

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/bin/ORVALT16 "$@"
fi

echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so ORVALT16" >&2
echo "run.sh: cannot open its window. Start it from a graphical session, or on a" >&2
echo "run.sh: virtual one: xvfb-run -a bash scripts/run.sh" >&2
echo "run.sh: meanwhile, the same formatter through the command-line tool, in the" >&2
echo "run.sh: desktop program's classic layout, then in the tool's own modern one:" >&2
echo >&2
for f in data/demo/02.sql data/demo/07.sql; do
  printf -- '-- %s\n' "$f"
  cat "$f"
  printf '\n\n-- orvalt --layout classic --capacity 4095 --whole %s\n' "$f"
  build/release/bin/orvalt --layout classic --capacity 4095 --whole "$f"
  printf '\n-- orvalt %s\n' "$f"
  build/release/bin/orvalt "$f"
  printf '\n'
done
