#!/usr/bin/env bash
# The Windows program of a download under Wine (wine64) and Xvfb, started from another folder
# with only DISPLAY and PATH in its environment (and Wine's own WINEPREFIX and WINEDEBUG): its
# window shows song 1's picture, a click on the ring picks song 4, Escape ends it with code 0.
#   wine_click.sh DISK_DIR PICTURES_DIR WORK_DIR TITLE
set -euo pipefail
disk=$(realpath "$1") pictures=$(realpath "$2") work=$3 title=$4
. "$(dirname "$0")/../windows/wine_env.sh"
fail() { echo "FAIL: $*"; tail -n 5 "$work/stderr" 2>/dev/null; exit 1; }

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
press Escape
ended "Escape"
echo "window, song 1, a ring click picked song 4, Escape: code 0"
