#!/usr/bin/env bash
# A picture of the main window after a Format, taken under Xvfb, so the
# layout can be looked at: the statement goes in through the clipboard and
# "Paste, Format, Copy" formats it.
# usage: screenshot.sh BIN_DIR [OUT_DIR]   -> OUT_DIR/mainwindow.png
set -euo pipefail
bin=$(cd "${1:?usage: screenshot.sh BIN_DIR [OUT_DIR]}" && pwd)
work=${2:-.}
source "$(dirname "$0")/xvfb_common.sh"
need import identify

statement="select d.name, count(*) as staff, avg(e.salary) from dept d, emp e where d.id = e.dept_id and e.hired > '2020-01-01' and e.id in (select x.emp_id from bonus x where x.year = 2024 or x.extra = 'Y') group by d.name having count(*) > 3 order by 2 desc"

start_program
put_clipboard "$statement"
press alt+p
sleep 1
out="$work/mainwindow.png"
import -window "$wid" "$out"
geometry=$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')
size=$(identify -format '%w %h' "$out")
echo "wrote $out ($size; window: $geometry)"
eval "$geometry"
[ "$size" = "$WIDTH $HEIGHT" ] || { echo "picture size $size differs from the window's" >&2; exit 1; }
