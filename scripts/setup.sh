#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need;
# with the argument "packaging" also those that build the .deb files.
# Only what is missing is installed, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev python3 libsqlite3-dev
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  xvfb xauth xclip xdotool x11-utils imagemagick fonts-dejavu-core
  bsdextrautils
)

# The Windows build and its tests: the MinGW-w64 cross compiler for
# orvalt16.dll and orvalt.exe, and Wine (64-bit only) to run them.
windows_packages=(g++-mingw-w64-x86-64 wine wine64)
packages+=("${windows_packages[@]}")
# pkg-config, which programs built against the installed library use.
install_packages=(pkgconf)
packages+=("${install_packages[@]}")
# The Debian packaging tools, only when asked for: scripts/setup.sh packaging
# (scripts/package.sh does).
packaging_packages=(debhelper dpkg-dev lintian)
if [ "${1:-}" = packaging ]; then
  packages+=("${packaging_packages[@]}")
fi
# The command-line tool's tests measure peak memory with GNU time.
cli_test_packages=(time)
packages+=("${cli_test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
