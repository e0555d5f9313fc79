#!/usr/bin/env bash
# A folder of 10,000 small SQL files through one run of the tool each:
# --check, --diff, -i on files that all change, and -i again on files that
# need no change (which it leaves unwritten). Best of three runs each.
#   bench/files_bench.sh [ORVALT] [COUNT]
set -euo pipefail
bin=${1:-build/release/bin/orvalt}
count=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_files() {
  rm -rf "$work/sql" && mkdir -p "$work/sql"
  python3 - "$work/sql" "$count" <<'PY'
import sys
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(f"{folder}/f{i:05d}.sql", "w") as f:
        f.write(f"select a{i}, b, c from t{i % 7} where x = {i} and y in (1, 2, 3);\n")
PY
}
best() {  # best of three wall times of "$@", each on fresh files when FRESH is set
  local best=
  for _ in 1 2 3; do
    [ -n "${FRESH:-}" ] && make_files
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    best=$(python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(min(t, float(b)) if b else t)" "$start" "$end" "$best")
  done
  printf '%8.3f s  %s\n' "$best" "${*:2}"
}
make_files
echo "$count files, $(nproc) cores"
best "$bin" --check -q "$work/sql"
best "$bin" --diff "$work/sql"
FRESH=1 best "$bin" -i -q "$work/sql"
best "$bin" -i -q "$work/sql"
