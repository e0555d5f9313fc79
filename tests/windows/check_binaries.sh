#!/usr/bin/env bash
# check_binaries.sh OBJDUMP DLL EXE...: the Windows binaries import nothing
# but system DLLs (the compiler's run time is linked in), and the DLL exports
# only its C entries. Ends with "check_binaries: N passed, N failed".
set -uo pipefail
objdump=$1 dll=$2
shift
system_dlls=' kernel32.dll msvcrt.dll user32.dll shell32.dll '
. "$(dirname "$0")/checks.sh"

for binary in "$@"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
  foreign=0
  for d in $imports; do
    if [[ "$system_dlls" != *" $d "* ]]; then
      echo "$(basename "$binary") imports $d"
      foreign=1
    fi
  done
  verdict "$(basename "$binary") imports only system DLLs" "$foreign"
  [ -n "$imports" ]
  verdict "$(basename "$binary") has an import table" $?
done

# Names from the export table's name list; the run-time's own symbols must
# not leak out of the static libraries. The entries of orvalt16.h are
# ORVALT-something, the calls of orvalt/orvalt.h orvalt_-something.
exports=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p')
stray=$(grep -Ev '^(MYBEEP|ORVALT[A-Z0-9]*|orvalt_[a-z]+)$' <<<"$exports" | head -5 | tr '\n' ' ')
[ -z "$stray" ]
verdict "the DLL exports only its entries${stray:+ (also: $stray)}" $?
for name in MYBEEP ORVALT ORVALTBEEPHOOK ORVALTVERSION orvalt_format orvalt_locate orvalt_free \
  orvalt_normalize orvalt_fingerprint; do
  grep -qx "$name" <<<"$exports"
  verdict "the DLL exports $name" $?
done

echo "check_binaries: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
