#!/usr/bin/env bash
# The browser page in Debian's chromium: builds the page, then checks it
# against the release tree's orvalt (scripts/setup.sh installs playwright-core).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh web
if [ ! -x build/release/bin/orvalt ]; then
  echo "web page: build/release/bin/orvalt is missing (bash scripts/build.sh release)"
  echo "web page: 0 passed, 1 failed"
  exit 1
fi
node tests/web/page_test.mjs
