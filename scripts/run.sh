#!/usr/bin/env bash
# Installs what is missing, builds the release tree, puts the first settings
# file in place (an existing one is kept) and starts ORVALT16. Arguments go
# to ORVALT16 (any argument starts it without intro and features windows).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run.sh: ORVALT16 is a desktop program; start it from a graphical session," >&2
  echo "run.sh: or give it a virtual one: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

bash scripts/setup.sh
bash scripts/build.sh release
build/release/bin/orvalt16-setup
exec build/release/bin/ORVALT16 "$@"
