#!/usr/bin/env bash
# The Windows program of a download under Wine (wine64) and Xvfb, started from another folder
# with only DISPLAY and PATH in its environment (and Wine's own WINEPREFIX and WINEDEBUG): its
# window shows song 1's picture, a click on the ring picks song 4, Escape ends it with code 0.
#   wine_click.sh DISK_DIR PICTURES_DIR WORK_DIR TITLE
set -euo pipefail
disk=$(realpath "$1") pictures=$(realpath "$2") work=$3 title=$4
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=${KORVATH_WINEPREFIX:-/var/cache/korvath-mingw/wine64}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

. "$(dirname "$0")/../../scripts/xvfb.sh"
program=""
stop_all() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  xvfb_stop
}
trap stop_all EXIT
fail() { echo "FAIL: $*"; tail -n 5 "$work/stderr" 2>/dev/null; exit 1; }
panel_shows() { # SHOT PICTURE: the panel below its header (the clock changes)
  convert "$work/$1" -crop 160x196+178+44 +repage "$work/shot.png"
  convert "$pictures/$2" -crop 160x196+0+34 +repage "$work/want.png"
  local n
  n=$(compare -metric AE -fuzz 4% "$work/shot.png" "$work/want.png" null: 2>&1 || true)
  [ "${n%%.*}" -lt 300 ]
}

xvfb_start "$work" 1024x768x24 || fail "Xvfb did not start (see $work/xvfb.log)"
(cd "$work" && exec env -i DISPLAY="$DISPLAY" PATH="$PATH" WINEPREFIX="$WINEPREFIX" \
  WINEDEBUG=-all "$WINE" "$disk/korvath.exe") >"$work/stdout" 2>"$work/stderr" &
program=$!
window=$(xvfb_window "$title" 60)
[ -n "$window" ] || fail "no window titled '$title'"
# shows SHOT PICTURE: waits up to 20 s (a loaded machine starts Wine slowly) for the panel.
shows() {
  for _ in $(seq 40); do
    import -window "$window" "$work/$1"
    panel_shows "$1" "$2" && return 0
    sleep 0.5
  done
  return 1
}
shows start.png song00.gif || fail "song 1's picture is not shown"
# (142, 180) lies on the ring straight right of the centre: the segment of song 4.
xdotool mousemove --window "$window" 142 180 click 1
shows picked.png song03.gif || fail "the click did not pick song 4"
xdotool mousemove --window "$window" 175 125
xdotool keydown Escape
sleep 0.4
xdotool keyup Escape
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "still running 10 s after Escape"
code=0
wait "$program" || code=$?
program=""
[ $code -eq 0 ] || fail "ended with code $code"
echo "window, song 1, a ring click picked song 4, Escape: code 0"
