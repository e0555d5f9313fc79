# run NAME ARGS...: orvalt digest --json ARGS (the last one the input) under
# /usr/bin/time -v, as one line of figures: size, shapes, peak memory, wall
# and user time, MB/s and the load average when it ended (other work on the
# machine); sets $seconds (wall). Sourced by digest_bench.sh and
# digest_scaling.sh, with $bin (the tool) and $work (a scratch folder) set.
run() {
  local name=$1
  shift
  local input=${*: -1} bytes groups rss wall user
  bytes=$(stat -c %s "$input")
  /usr/bin/time -v "$bin" digest --json --no-progress "$@" >"$work/out" 2>"$work/time"
  groups=$(wc -l <"$work/out")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time")
  user=$(awk -F': ' '/User time/ { print $2 }' "$work/time")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time")
  seconds=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  awk -v n="$name" -v b="$bytes" -v g="$groups" -v r="$rss" -v s="$seconds" -v u="$user" \
    -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    printf "%-26s %6.0f MB %6d shapes  peak %6.1f MB  %7.2f s (user %7.2f s)  %7.1f MB/s  load %s\n",
      n, b / 1e6, g, r / 1024, s, u, b / 1e6 / s, l }'
}
