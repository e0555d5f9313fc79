#!/usr/bin/env bash
# Installs the Python package orvalt as the README says (pip install ./python,
# into a virtual environment of Debian's Python that also sees Debian's Dask
# and pytest) and runs its tests against the release tree's orvalt tool.
set -euo pipefail
cd "$(dirname "$0")/.."
venv=build/python/venv
if [ ! -x "$venv/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$venv"
fi
"$venv/bin/python" -m pip install --quiet --no-build-isolation ./python

status=0
ORVALT_BIN=${ORVALT_BIN:-$PWD/build/release/bin/orvalt} "$venv/bin/python" -m pytest tests/python ||
  status=$?
# pytest's 5 means that it found no test: a silent pass, so a failure here.
if [ "$status" -eq 5 ]; then
  echo "test-python: pytest ran no test" >&2
  exit 1
fi
exit "$status"
