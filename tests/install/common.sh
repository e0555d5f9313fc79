# Shared by the installation tests: counting, and what a sample prints as
# the README shows it. Sourced; expects $suite (the name in the summary).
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
