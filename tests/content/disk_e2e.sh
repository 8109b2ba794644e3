#!/usr/bin/env bash
# The real disk, end to end, under Xvfb: it starts and shows song 1's picture, a click on the
# dial's ring picks song 4 (its picture replaces song 1's), and Escape ends it with code 0.
#   disk_e2e.sh DISK_DIR PICTURES_DIR WORK_DIR DISKTOOL DESCRIPTION [PROGRAM]
# With PROGRAM (a link to the disk's program, or a launcher), that is started instead, from
# WORK_DIR, with only DISPLAY and PATH in its environment: as a user starts a download.
# (the window is found by the title disktool reads in the description the disk was built from)
# Fails when the disk has not been assembled or a tool is missing.
set -euo pipefail
disk=$1 pictures=$2 work=$3 disktool=$4 description=$5 start=${6:-}
title=$("$disktool" disk "$description" --title)
[ -x "${start:-$disk/korvath}" ] || { echo "FAIL: no disk at $disk/korvath (build the disk target)"; exit 1; }
for tool in Xvfb xdotool import compare; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing (bash scripts/setup.sh)"; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

. "$(dirname "$0")/../../scripts/xvfb.sh"
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  xvfb_stop
}
trap cleanup EXIT
xvfb_start "$work" || { echo "FAIL: Xvfb did not start (see $work/xvfb.log)"; exit 1; }

if [ -n "$start" ]; then
  (cd "$work" && exec env -i DISPLAY="$DISPLAY" PATH="$PATH" "$start") >"$work/stdout" 2>"$work/stderr" &
else
  (cd "$disk" && SDL_AUDIODRIVER=dummy exec ./korvath) >"$work/stdout" 2>"$work/stderr" &
fi
program=$!
window=$(xvfb_window "$title" 20)
[ -n "$window" ] || { echo "no window titled '$title'"; cat "$work/stderr"; exit 1; }

# The panel below its header (the clock changes), against a picture as committed.
panel_matches() { # SCREENSHOT PICTURE
  convert "$1" -crop 160x196+178+44 +repage "$work/shot.png"
  convert "$pictures/$2" -crop 160x196+0+34 +repage "$work/want.png"
  local differ
  differ=$(compare -metric AE -fuzz 4% "$work/shot.png" "$work/want.png" null: 2>&1 || true)
  echo "$2: $differ pixels differ"
  [ "${differ%%.*}" -lt 300 ]
}
shot() { import -window "$window" "$work/$1"; }

sleep 2
shot start.png
panel_matches "$work/start.png" song00.gif || { echo "song 1's picture is not shown"; exit 1; }

# (142, 180) lies on the ring straight right of the centre: a quarter turn, the segment of song 4.
xdotool mousemove --window "$window" 142 180 click 1
sleep 1
shot picked.png
panel_matches "$work/picked.png" song03.gif || { echo "the click did not pick song 4"; exit 1; }

# Real key presses (XTEST) go to the focused window; there is no window manager to focus it.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove --window "$window" 175 125
# The frame loop polls the key's state once a pass: hold it down long enough to be seen.
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then echo "still running 5 s after Escape"; exit 1; fi
set +e
wait "$program"
code=$?
set -e
program=""
[ $code -eq 0 ] || { echo "ended with code $code"; cat "$work/stderr"; exit 1; }
echo "started, picked song 4 on the ring, ended with Escape and code 0"
