#!/usr/bin/env bash
# The Debian packages: scripts/package.sh builds the four of them; lintian
# finds no error in them; unpacked (dpkg-deb -x) into a temporary folder,
# each holds its part of the installation; and the README's C sample builds
# against the unpacked tree through pkg-config (PKG_CONFIG_SYSROOT_DIR) and
# prints what the README says.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
tree=$work/root

suite=packages
source "$root/tests/install/common.sh"

if bash "$root/scripts/package.sh" "$out" >"$work/package.log" 2>&1; then
  pass "scripts/package.sh built the packages"
else
  fail "scripts/package.sh"; tail -n 40 "$work/package.log" >&2; finish
fi
version=$(cd "$root" && dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch

# package: files it must hold (the rest of the tree must not be in it)
declare -A holds=(
  [liborvalt16-1]="$lib/liborvalt16.so.1 $lib/liborvalt16.so.1.1.0"
  [liborvalt16-dev]="usr/include/orvalt16.h usr/include/orvalt/format.h usr/include/orvalt/orvalt.h
    usr/include/orvalt/digest.h
    $lib/liborvalt16.so
    $lib/liborvalt_core.a $lib/cmake/orvalt/orvaltConfig.cmake $lib/cmake/orvalt/orvaltConfigVersion.cmake
    $lib/cmake/orvalt/orvaltTargets.cmake $lib/pkgconfig/orvalt16.pc $lib/pkgconfig/orvalt-core.pc"
  [orvalt]="usr/bin/orvalt usr/share/man/man1/orvalt.1.gz"
  [orvalt16]="usr/bin/ORVALT16 usr/bin/orvalt16-setup usr/share/applications/orvalt16.desktop
    usr/share/icons/hicolor/32x32/apps/orvalt16.png usr/share/orvalt/orvalt16.ini usr/share/orvalt/orvalt16.ico
    usr/share/man/man1/ORVALT16.1.gz usr/share/man/man1/orvalt16-setup.1.gz"
)
for package in liborvalt16-1 liborvalt16-dev orvalt orvalt16; do
  deb=$out/${package}_${version}_${arch}.deb
  if [ ! -f "$deb" ]; then fail "no $package package"; continue; fi
  dpkg-deb -x "$deb" "$tree"
  listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||')
  missing=""
  for f in ${holds[$package]}; do
    grep -qxF "$f" <<<"$listing" || missing+=" $f"
  done
  [ -z "$missing" ] && pass "$package holds its files" || fail "$package lacks:$missing"
done
echo "unpacked tree:"
(cd "$tree" && find . -type f -o -type l | sed 's|^\./|  /|' | sort)

if lintian --fail-on error "$out"/*.changes >"$work/lintian.log" 2>&1; then
  pass "lintian reports no errors ($(grep -c '^W:' "$work/lintian.log") warnings)"
else
  fail "lintian"
fi
sed 's/^/  lintian: /' "$work/lintian.log"

# The C sample, through pkg-config against the unpacked tree only.
samples=$work/samples
/usr/bin/python3 "$root/tests/install/extract_samples.py" "$root/README.md" "$samples" >/dev/null
export PKG_CONFIG_SYSROOT_DIR=$tree PKG_CONFIG_LIBDIR=$tree/$lib/pkgconfig PKG_CONFIG_PATH=
flags=$(pkg-config --cflags --libs orvalt16)
if (cd "$samples/c" && cc demo.c $flags -o demo && LD_LIBRARY_PATH=$tree/$lib ./demo >printed) \
  2>"$work/c.log" && diff <(normalised "$samples/c/output.txt") <(normalised "$samples/c/printed") >"$work/c.diff"; then
  pass "C sample built with pkg-config ($flags) against the unpacked packages"
else
  fail "C sample against the unpacked packages"; show "$work/c.log"; show "$work/c.diff"
fi
if (cd "$samples/capi" && cc layout.c $flags -o layout && LD_LIBRARY_PATH=$tree/$lib ./layout >printed) \
  2>"$work/capi.log" && diff <(normalised "$samples/capi/output.txt") <(normalised "$samples/capi/printed") >"$work/capi.diff"; then
  pass "orvalt/orvalt.h sample built with pkg-config against the unpacked packages"
else
  fail "orvalt/orvalt.h sample against the unpacked packages"; show "$work/capi.log"; show "$work/capi.diff"
fi

# The C++ sample's own CMake project, against the unpacked tree: the package
# built with the packager's build type serves a program built as Release.
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
if (cd "$samples/cpp" && cmake -S . -B build -DCMAKE_PREFIX_PATH="$tree/usr" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build build && build/demo >printed) >"$work/cpp.log" 2>&1 &&
  diff <(normalised "$samples/c/output.txt") <(normalised "$samples/cpp/printed") >"$work/cpp.diff"; then
  pass "C++ sample built with find_package(orvalt) against the unpacked packages"
else
  fail "C++ sample against the unpacked packages"; show "$work/cpp.log"; show "$work/cpp.diff"
fi
finish
