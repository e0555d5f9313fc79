#!/usr/bin/env bash
# Builds the Debian packages liborvalt16-1, liborvalt16-dev, orvalt and
# orvalt16 from a clean copy of the source tree (the files git tracks or
# would track, as they are now; no build folder, nothing ignored) and puts
# the .deb files, with their .changes and .buildinfo, into OUT_DIR.
#   package.sh [OUT_DIR]      (default: out/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mkdir -p "${1:-out}" && cd "${1:-out}" && pwd)

bash scripts/setup.sh packaging

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/orvalt-$version
mkdir "$src"
git ls-files -z --cached --others --exclude-standard |
  xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf - | tar -xf - -C "$src"

# At most eight compile jobs, as for the other builds; no -dbgsym packages
# (DEB_BUILD_OPTIONS from the caller may ask otherwise).
(cd "$src" && DEB_BUILD_OPTIONS="parallel=8 noautodbgsym ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc -b)
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
ls -1 "$out"/*.deb
