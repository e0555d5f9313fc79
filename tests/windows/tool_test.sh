#!/usr/bin/env bash
# tool_test.sh WINE ORVALT_EXE LINUX_ORVALT DEMO_DIR: orvalt.exe under Wine
# against the Linux tool on the same inputs. Both must give the same bytes on
# standard output and standard error and the same exit status; orvalt.exe
# ends its lines with CR LF unless told --lf, as the Linux tool does with
# --crlf. Ends with "windows tool: N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wine=$1 exe=$(realpath "$2") linux=$(realpath "$3") demo=$(realpath "$4")
data=$here/../data/layout
# Wine takes the Linux command line and file names in the locale's encoding.
export LC_ALL=C.UTF-8

if [ ! -x "$linux" ]; then
  echo "windows tool: the Linux tool $linux is missing (build the release tree first)"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$demo"/[0-9][0-9].sql .
demos=(01.sql 02.sql 03.sql 04.sql 05.sql 06.sql 07.sql 08.sql 09.sql 10.sql)

# Statements one a line with CR LF line ends: the demos, a refused one, one
# that a 4095 capacity cuts, and a Ctrl-Z inside a literal, where a reader in
# text mode would stop.
{
  for f in "${demos[@]}"; do cat "$f"; printf '\r\n'; done
  printf 'drop table t\r\n'
  printf "select a,b from t where x='\\032' and y=2\\r\\n"
  printf 'select x,y,z from t where a=1 and b=2\r\n'
} >lines.sql

. "$here/checks.sh"
# Equal and not empty: two programs that both failed to start agree too.
same_bytes() { [ -s "$1" ] && cmp -s "$1" "$2"; }

# same NAME STDIN "LINUX ARGS" "WINDOWS ARGS": identical output, reports and
# exit status. Arguments are split on spaces.
same() {
  local name=$1 input=$2 largs wargs lrc wrc
  read -ra largs <<<"$3"
  read -ra wargs <<<"$4"
  "$linux" "${largs[@]}" <"$input" >linux.out 2>linux.err
  lrc=$?
  "$wine" "$exe" "${wargs[@]}" <"$input" >windows.out 2>windows.err
  wrc=$?
  if [ ! -s linux.out ] && [ ! -s linux.err ]; then
    echo "$name: the Linux tool said nothing"
    verdict "$name" 1
    return
  fi
  cmp -s linux.out windows.out && cmp -s linux.err windows.err && [ "$lrc" -eq "$wrc" ]
  local ok=$?
  if [ "$ok" -ne 0 ]; then
    echo "$name: exit $lrc (Linux) and $wrc (Windows)"
    diff <(od -c linux.out) <(od -c windows.out) | head -5
    diff linux.err windows.err | head -5
  fi
  verdict "$name" "$ok"
}

# The classic layout, one statement a line unless --whole: what the tool
# did before the modern layout became its default.
c="--layout classic"
same "classic: demos, CR LF by default" /dev/null "$c --whole --crlf ${demos[*]}" "$c --whole ${demos[*]}"
same "classic: demos, --lf" /dev/null "$c --whole ${demos[*]}" "$c --whole --lf ${demos[*]}"
same "lines from standard input" lines.sql "--crlf --capacity 4095" "--capacity 4095"
same "lines from standard input, --lf" lines.sql "$c" "$c --lf"
same "lines from a file, one thread" /dev/null "--crlf $c -j 1 lines.sql" "$c -j 1 lines.sql"
same "statements cut" lines.sql "--crlf --capacity 300" "--capacity 300"
same "a missing input" /dev/null "--crlf nosuch.sql" "nosuch.sql"
same "a usage error" /dev/null "--capacity 0" "--capacity 0"
same "version" /dev/null "--version" "--version"
same "help" /dev/null "--help" "--help"
same "short options combine" lines.sql "--crlf $c -qj2" "$c -qj2"
same "the last line-end option wins" lines.sql "--crlf --lf $c" "--crlf --lf $c"
same "a report for every statement" lines.sql "--crlf $c --reports" "$c --reports"
same "check, line by line" /dev/null "--crlf $c --check --lines lines.sql" "$c --check --lines lines.sql"
same "-i refuses standard input" /dev/null "-i" "-i"
printf '\357\273\277select a,b from t\r\n' >bom.sql
same "a byte-order mark is kept" /dev/null "--crlf $c --whole bom.sql" "$c --whole bom.sql"

# The modern layout, the default: each input whole, its own line ends kept;
# an input without one gets the system's (CR LF on Windows).
cp "$data"/[0-9][0-9].in.sql "$data"/[0-9][0-9].out.sql .
printf 'select a,b from t\n' >lf.sql
same "modern: demos without line ends, CR LF by default" /dev/null "--crlf ${demos[*]}" "${demos[*]}"
same "modern: an LF file stays LF" /dev/null "02.in.sql lf.sql" "02.in.sql lf.sql"
same "modern: a CR LF input stays CR LF" lines.sql "" ""
same "modern: --lf for inputs without a line end" /dev/null "${demos[*]}" "--lf ${demos[*]}"
same "modern: --crlf for an LF file" /dev/null "--crlf lf.sql" "--crlf lf.sql"
same "modern: one statement a line" lines.sql "--lines" "--lines"
same "modern: --check on the layout's own outputs" /dev/null "--check 01.out.sql 06.out.sql" \
  "--check 01.out.sql 06.out.sql"
sed 's/$/\r/' 02.out.sql >done.sql
cp done.sql done-before.sql
"$wine" "$exe" --check done.sql && "$wine" "$exe" -i done.sql && cmp -s done.sql done-before.sql
verdict "modern: a CR LF file that needs no change passes --check, and -i keeps its bytes" $?

# -o: the file is replaced in place, through a temporary file beside it.
"$linux" --whole --crlf 02.sql >expected.out
printf 'an earlier run\r\n' >out.txt
"$wine" "$exe" -o out.txt 02.sql
same_bytes expected.out out.txt
verdict "-o replaces an existing file" $?
leftovers=$(find . -name '*.orvalt-*' | wc -l)
verdict "-o leaves no temporary file" "$leftovers"

# -i: each file replaced by its formatted text, the refused one unchanged,
# then --check finds nothing more to do in the one formatted twice by the
# classic layout, once by the modern one.
mkdir linux windows
for f in 02.sql 05.sql; do
  cp "$f" linux/ && cp "$f" windows/
done
printf 'drop table t\r\n' | tee linux/refused.sql >windows/refused.sql
(cd linux && "$linux" --crlf $c -i 02.sql 05.sql refused.sql 2>/dev/null)
(cd windows && "$wine" "$exe" $c -i 02.sql 05.sql refused.sql 2>/dev/null)
for f in 02.sql 05.sql refused.sql; do
  same_bytes "linux/$f" "windows/$f" || break
done
verdict "-i replaces each file as the Linux tool does" $?
leftovers=$(find windows -name '*.orvalt-*' | wc -l)
verdict "-i leaves no temporary file" "$leftovers"
(cd windows && "$wine" "$exe" $c -q -i 02.sql && "$wine" "$exe" $c --check 02.sql 2>/dev/null)
verdict "classic: --check passes on text formatted twice" $?
(cd windows && cp ../05.sql modern.sql && "$wine" "$exe" -q -i modern.sql &&
  "$wine" "$exe" --check modern.sql 2>/dev/null)
verdict "modern: --check passes on text formatted once" $?

# With standard error closed, the report stays out of the -o file.
printf 'drop table t\r\n' >refused.sql
"$wine" "$exe" $c --whole -o closed.txt refused.sql 2>&-
same_bytes refused.sql closed.txt
verdict "a closed standard error keeps reports out of -o" $?

# A backslash separates directories: the temporary file goes beside the
# output in sub, not into a directory named ".sub\".
mkdir sub
"$wine" "$exe" --whole -o 'sub\out.txt' 02.sql
same_bytes expected.out sub/out.txt
verdict "-o with a backslash path" $?

# Names outside ASCII, in and out: taken from the wide command line, so the
# console's code page cannot garble them.
cp 02.sql 'déjà vu.sql'
"$wine" "$exe" --whole -o 'résultat ü.txt' 'déjà vu.sql'
same_bytes expected.out 'résultat ü.txt'
verdict "file names outside ASCII" $?
"$wine" "$exe" --whole 'déjà vu.sql' >unicode.out
same_bytes expected.out unicode.out
verdict "input named outside ASCII to standard output" $?

# Ctrl-C during a run (Wine hands SIGINT to the console's control handler)
# removes the temporary file and leaves the earlier output as it was. The
# input is a pipe that stays open, so the run is still going when it comes.
printf 'an earlier run\r\n' >kept.txt
mkfifo slow.fifo
"$wine" "$exe" -o kept.txt - <slow.fifo &
tool=$!
exec 3>slow.fifo
printf 'select a from t\n' >&3
for _ in $(seq 200); do
  compgen -G '.kept.txt.orvalt-*' >/dev/null && break
  sleep 0.1
done
compgen -G '.kept.txt.orvalt-*' >/dev/null
verdict "a temporary file beside the output while the run lasts" $?
kill -INT "$tool"
for _ in $(seq 100); do
  kill -0 "$tool" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$tool" 2>/dev/null; then
  echo "orvalt.exe outlived Ctrl-C"
  kill -KILL "$tool"
fi
wait "$tool"
status=$?
exec 3>&-
# The file was deleted while open; wineserver drops it when the last handle
# closes, which may come a moment after the exit status.
for _ in $(seq 50); do
  compgen -G '.kept.txt.orvalt-*' >/dev/null || break
  sleep 0.1
done
# STATUS_CONTROL_C_EXIT is 0xC000013A; Linux sees its low byte.
[ "$status" -eq 58 ] && ! compgen -G '.kept.txt.orvalt-*' >/dev/null &&
  [ "$(cat kept.txt)" = $'an earlier run\r' ]
verdict "Ctrl-C removes the temporary file, keeps the earlier output (status $status)" $?

echo "windows tool: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
