# Shared by the installation tests: counting, what a sample prints as the
# README shows it, and the scratch folder with the README's samples in it.
# Sourced; expects $suite (the name in the summary) and $root.
passed=0
failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1" >&2; failed=$((failed + 1)); }
finish() {
  echo "$suite: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
show() { sed 's/^/    /' "$1" >&2; }

# Without CR, without the space that ends each broken line, without
# trailing empty lines.
normalised() {
  tr -d '\r' <"$1" | sed 's/[[:space:]]*$//' |
    awk '{ line[NR] = $0 } END { n = NR; while (n > 0 && line[n] == "") n--; for (i = 1; i <= n; i++) print line[i] }'
}

# A scratch folder $work (removed at exit) holding the installation prefix
# $PREFIX and the README's samples in $samples. Expects $root.
start_in_scratch() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export PREFIX=$work/prefix
  samples=$work/samples
  /usr/bin/python3 "$root/tests/install/extract_samples.py" "$root/README.md" "$samples" >/dev/null ||
    { fail "the README's samples cannot be extracted"; finish; }
}

# run_readme_commands NAME PASSED FAILED: runs the commands of the README's
# sample NAME as a user types them at the tree's root; the suite stops when
# they fail, as everything after them needs what they install.
run_readme_commands() {
  if (cd "$root" && bash -e "$samples/$1/run.sh") >"$work/$1.log" 2>&1; then
    pass "$2"
  else
    fail "$3"; show "$work/$1.log"; finish
  fi
}

# nothing_looked_for CACHE PATTERN PASSED FAILED: the configure whose CMake
# cache is CACHE looked for none of the packages whose entries PATTERN
# matches; FAILED is followed by the entries it holds.
nothing_looked_for() {
  local found
  found=$(grep -E "$2" "$1" || true)
  if [ -z "$found" ]; then pass "$3"; else fail "$4: $found"; fi
}
