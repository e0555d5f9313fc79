#!/usr/bin/env bash
# The README's Install section, as a new user types it: installs the library
# into a temporary prefix with the README's commands, then runs the tool's
# example at the top of the README and builds and runs its C (pkg-config;
# orvalt16.h and orvalt/orvalt.h), C++ (find_package in a project of its
# own) and Python (ctypes) samples against that prefix only, and compares
# what they print with what the README says they print. Then installs the
# release tree (desktop program included) and checks where everything went.
#   readme_samples.sh [RELEASE_BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
release=${1:-$root/build/release}
suite=install
source "$root/tests/install/common.sh"
start_in_scratch

# --- the library alone, built and installed as the README says -------------
run_readme_commands install \
  "README install commands: library and tool installed into a temporary prefix" \
  "README install commands"
# Nothing but a compiler and CMake: no package beyond threads was looked for.
nothing_looked_for "$root/build/lib/CMakeCache.txt" \
  '^_?(Qt6|GTest|benchmark|SQLite3|Python3)_[A-Z_]*:|^PKG_CONFIG_EXECUTABLE:' \
  "library build without the options looks for no Qt, GoogleTest, SQLite, Benchmark or Python" \
  "library build looked for"

# The tool's example at the top of the README, through the installed tool,
# byte for byte: the modern layout is the default.
if (cd "$samples/tool" && PATH="$PREFIX/bin:$PATH" bash -e run.sh >printed 2>"$work/tool.log") &&
  cmp -s "$samples/tool/output.txt" "$samples/tool/printed"; then
  pass "the README's first example prints what the README says, through the installed orvalt"
else
  fail "the README's first example prints otherwise than the README says"
  diff "$samples/tool/output.txt" "$samples/tool/printed" >"$work/tool.diff"
  show "$work/tool.diff"; show "$work/tool.log"
fi

# run_sample NAME EXPECTED: runs NAME/run.sh in its folder; all its lines but
# the last build the program (their output goes to a log), the last runs it
# on a terminal of its own, so that a BEL it rings shows in its output.
run_sample() {
  local dir=$samples/$1
  head -n -1 "$dir/run.sh" >"$dir/build.sh"
  tail -n 1 "$dir/run.sh" >"$dir/last.sh"
  if ! (cd "$dir" && set -e && . ./build.sh >"$dir/build.log" 2>&1 &&
    script -qec "bash -e ./last.sh" /dev/null </dev/null >"$dir/printed"); then
    fail "$1 sample: did not build or run"; show "$dir/build.log"; show "$dir/printed"
    return
  fi
  if diff <(normalised "$2") <(normalised "$dir/printed") >"$dir/diff"; then
    pass "$1 sample prints what the README says"
  else
    fail "$1 sample prints otherwise than the README says"; show "$dir/diff"
  fi
  if grep -q $'\a' "$dir/printed"; then fail "$1 sample rang the bell"; else pass "$1 sample rang no bell"; fi
}
run_sample c "$samples/c/output.txt"
run_sample capi "$samples/capi/output.txt"
run_sample cpp "$samples/c/output.txt"
run_sample python "$samples/python/output.txt"

# The hook is what keeps the Python sample quiet: without it, the refusal rings.
sed '/^lib.ORVALTBEEPHOOK(silence, None)$/d' "$samples/python/demo.py" >"$samples/python/ringing.py"
(cd "$samples/python" && script -qec "env LD_LIBRARY_PATH=$PREFIX/lib python3 ringing.py" /dev/null \
  </dev/null >ringing.out 2>&1)
if grep -q $'\a' "$samples/python/ringing.out"; then
  pass "without ORVALTBEEPHOOK the same program rings the bell on the terminal"
else
  fail "the bell of a refusal does not show, so its absence proves nothing"
fi

# The engine through pkg-config, as the README mentions it.
if (cd "$samples/cpp" &&
  c++ -std=c++20 demo.cpp $(PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig pkg-config --cflags --libs orvalt-core) \
    -o demo-pc && ./demo-pc >printed-pc) 2>"$work/pc.log" &&
  diff <(normalised "$samples/c/output.txt") <(normalised "$samples/cpp/printed-pc") >/dev/null; then
  pass "orvalt-core.pc builds the C++ sample"
else
  fail "orvalt-core.pc does not build the C++ sample"; show "$work/pc.log"
fi

# Both ways into another CMake project give the same targets: the installed
# package and add_subdirectory, each linking the C sample to
# orvalt::orvalt16 and the C++ sample to orvalt::core.
consumer() {
  local dir=$work/consumer-$1
  mkdir -p "$dir"
  cp "$samples/c/demo.c" "$samples/cpp/demo.cpp" "$samples/capi/layout.c" "$dir/"
  # layout.c also as C++: orvalt/orvalt.h serves both languages.
  cp "$samples/capi/layout.c" "$dir/layout_cpp.cpp"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(consumer LANGUAGES C CXX)' "$2" \
    'add_executable(demo_c demo.c)' 'target_link_libraries(demo_c PRIVATE orvalt::orvalt16)' \
    'add_executable(demo_cpp demo.cpp)' 'target_link_libraries(demo_cpp PRIVATE orvalt::core)' \
    'add_executable(layout_c layout.c)' 'target_link_libraries(layout_c PRIVATE orvalt::orvalt16)' \
    'add_executable(layout_cpp layout_cpp.cpp)' \
    'target_link_libraries(layout_cpp PRIVATE orvalt::orvalt16)' >"$dir/CMakeLists.txt"
  cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$PREFIX" >"$dir/log" 2>&1 &&
    cmake --build "$dir/build" -j 8 >>"$dir/log" 2>&1 || { show "$dir/log"; return 1; }
  for program in demo_c demo_cpp layout_c layout_cpp; do
    local expected=$samples/c/output.txt
    [[ $program == layout_* ]] && expected=$samples/capi/output.txt
    "$dir/build/$program" >"$dir/$program.out" &&
      diff <(normalised "$expected") <(normalised "$dir/$program.out") >&2 || return 1
  done
}
consumer package 'find_package(orvalt 1 CONFIG REQUIRED)' &&
  pass "find_package(orvalt): orvalt::orvalt16 (from C and C++) and orvalt::core" || fail "find_package(orvalt) consumer"
if consumer subdirectory "add_subdirectory($root orvalt)"; then
  pass "add_subdirectory: orvalt::orvalt16 and orvalt::core"
  # Inside another project only the library and the tool are built.
  grep -qE '^(Qt6|GTest|benchmark)_DIR:' "$work/consumer-subdirectory/build/CMakeCache.txt" &&
    fail "add_subdirectory looked for Qt, GoogleTest or Benchmark" ||
    pass "add_subdirectory builds neither desktop program, nor tests, nor benchmarks"
else
  fail "add_subdirectory consumer"
fi

# --- everything, from the release tree ----------------------------------
if [ ! -x "$release/bin/ORVALT16" ]; then
  echo "skip: no desktop program in $release (build it with scripts/build.sh release)"
  finish
fi
full=$work/full
if ORVALT_SETTINGS_DIR=$work/settings cmake --install "$release" --prefix "$full" >"$work/full.log" 2>&1; then
  pass "release tree installed"
else
  fail "release tree install"; show "$work/full.log"; finish
fi
missing=""
for f in bin/ORVALT16 bin/orvalt16-setup bin/orvalt lib/liborvalt16.so.1 lib/liborvalt16.so \
  include/orvalt16.h include/orvalt/format.h include/orvalt/orvalt.h include/orvalt/digest.h \
  lib/cmake/orvalt/orvaltConfig.cmake \
  lib/pkgconfig/orvalt16.pc share/man/man1/orvalt.1 share/man/man1/ORVALT16.1 \
  share/man/man1/orvalt16-setup.1 share/applications/orvalt16.desktop \
  share/icons/hicolor/32x32/apps/orvalt16.png share/orvalt/orvalt16.ini share/orvalt/orvalt16.ico; do
  [ -e "$full/$f" ] || missing+=" $f"
done
[ -z "$missing" ] && pass "every part is installed" || fail "not installed:$missing"
misplaced=$(find "$full" -name 'liborvalt16.so*' ! -path "$full/lib/*")
[ -z "$misplaced" ] && pass "the library is installed once, under lib/" || fail "library also at: $misplaced"
not_programs=$(for f in "$full"/bin/*; do
  [ -x "$f" ] && readelf -h "$f" 2>/dev/null | grep -qE 'Type: +(EXEC|DYN)' || echo "$f"
done)
[ -z "$not_programs" ] && pass "bin/ holds programs only" || fail "not programs in bin/: $not_programs"
with_rpath=$(for f in "$full"/bin/* "$full"/lib/*.so.1; do
  readelf -d "$f" | grep -qE 'R(UN)?PATH' && echo "$f"
done)
[ -z "$with_rpath" ] && pass "installed programs and library carry no build-tree search path" ||
  fail "search path left in: $with_rpath"
if cmp -s "$full/share/orvalt/orvalt16.ini" "$work/settings/orvalt16.ini"; then
  pass "the installed default settings file is the one orvalt16-setup writes for a user"
else
  fail "default settings file differs from the user's first file"
fi
# The installed program binds the library through the installation's own
# library folder: nothing is beside it.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null; then
  if bash "$root/tests/frontend/mainwindow/e2e.sh" "$full/bin" "$work/e2e" >"$work/e2e.log" 2>&1; then
    pass "installed ORVALT16 formats through the installed library"
  else
    fail "installed ORVALT16"; show "$work/e2e.log"
  fi
else
  echo "skip: installed ORVALT16 not run (no Xvfb, xdotool or xclip; run scripts/setup.sh)"
fi
finish
