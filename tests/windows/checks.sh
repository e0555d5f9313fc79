# Sourced by the Wine test scripts: counts checks and names each failure.
passed=0 failed=0
verdict() { # NAME OK
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
  fi
}
