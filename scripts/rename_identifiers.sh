#!/usr/bin/env bash
# Checks the project's C++ against the naming style of .clang-tidy, or with
# --fix renames what does not follow it, declarations and every use, with
# clang-tidy's readability-identifier-naming.
#
#   rename_identifiers.sh [--fix]
#
# What it reads: the compile commands of the release tree (whose Qt
# generated files it makes first), the sanitize tree (the fuzzers) and the
# windows tree (the tool's Windows calls, read by clang for MinGW's target),
# plus the Python module and the WebAssembly entry, which no tree here
# builds. The library keeps its names: it is the style's model, and its C
# entries keep theirs. After --fix, formatting with clang-format and a build
# of each tree show what a rename could not reach (a name in a macro, a
# string that names a function).
set -euo pipefail
cd "$(dirname "$0")/.."
fix=()
[ "${1:-}" = --fix ] && fix=(-fix)
jobs=${JOBS:-6}

cmake --preset release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --preset sanitize -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --preset windows --no-warn-unused-cli -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The .moc files the Qt tests include.
mapfile -t autogen < <(ninja -C build/release -t targets all | sed -n 's/^\([^:/]*\/\)*\([^:/]*_autogen\):.*/\2/p' | sort -u)
cmake --build build/release -j "$jobs" --target "${autogen[@]}" >/dev/null

mkdir -p build/naming
/usr/bin/python3 - build/naming/compile_commands.json <<'PY'
import json, os, sys
scope = ("cli/", "extensions/", "frontend/", "python/src/", "web/", "tests/", "bench/", "fuzz/")
gcc = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++"
mingw = (f"clang++ --target=x86_64-w64-mingw32 -nostdinc++ -isystem {gcc} "
         f"-isystem {gcc}/x86_64-w64-mingw32 -isystem {gcc}/backward")
root = os.getcwd()
entries, seen = [], set()
for tree in ("release", "sanitize", "windows"):
    with open(os.path.join("build", tree, "compile_commands.json")) as f:
        for e in json.load(f):
            rel = os.path.relpath(e["file"], root)
            if rel.startswith(scope) and rel.endswith(".cpp") and rel not in seen:
                seen.add(rel)
                if tree == "windows":
                    e["command"] = mingw + " " + e["command"].split(" ", 1)[1]
                entries.append(e)
inc = f"-I{root}/library/include -I{root}/library/internal"
for rel, flags in (("python/src/core_module.cpp", "-I/usr/include/python3.11 -DORVALT_VERSION='\"0\"'"),
                   ("web/orvalt_wasm.cpp", "")):
    entries.append({"directory": root, "file": os.path.join(root, rel),
                    "command": f"clang++ -std=c++20 {inc} {flags} -c {rel}"})
with open(sys.argv[1], "w") as f:
    json.dump(entries, f, indent=1)
PY
log=build/naming/clang-tidy.log
# -w: no compiler warning (an error under -DORVALT_WERROR=ON) brings its own
# fix-it into the rename.
run-clang-tidy-14 -p build/naming -j "$jobs" -quiet -extra-arg=-w "${fix[@]}" >"$log" 2>&1 || true
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E 'warning: invalid case style|error:' | sort -u || true
if [ ${#fix[@]} -gt 0 ]; then
  git diff --name-only -- '*.cpp' '*.h' | xargs -r clang-format -i
fi
