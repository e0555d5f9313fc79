#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND on an X server of its own and stops
# the server after.
set -euo pipefail
source "$(dirname "$0")/../common/xvfb.sh"
log=$(mktemp)
trap 'stop_xvfb; rm -f "$log"' EXIT
start_xvfb "$log"
"$@"
