# The set-up the Wine end-to-end tests share (tests/windows/e2e.sh, tests/release/wine_click.sh):
# Wine's programs and prefix, the work folder made anew, the virtual display, the routines that
# end what a test started, and those that look at and drive the disk's window. Source it with
# `work` set (made empty here, then absolute); the script gives `fail` and `pictures` (the
# folder of the disk's pictures, for panel_shows), and sets `window` once it has found it.
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=${KORVATH_WINEPREFIX:-/var/cache/korvath-mingw/wine64}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"
program=""
stop_all() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  xvfb_stop
  program=""
}
trap stop_all EXIT

# ended WHAT: waits up to 10 s for the program and checks its exit code is 0.
ended() {
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "$1: still running 10 s after it was asked to end"
  local code=0
  wait "$program" || code=$?
  program=""
  [ $code -eq 0 ] || fail "$1: ended with code $code"
}
press() { # KEYS...: held long enough for the frame loop to see them
  xdotool mousemove --window "$window" 175 125
  xdotool keydown "$@"
  sleep 0.4
  xdotool keyup "$@"
}
# The panel below its header (the clock changes) against a picture from the archive.
panel_shows() { # SHOT PICTURE
  convert "$work/$1" -crop 160x196+178+44 +repage "$work/shot.png"
  convert "$pictures/$2" -crop 160x196+0+34 +repage "$work/want.png"
  local n
  n=$(compare -metric AE -fuzz 4% "$work/shot.png" "$work/want.png" null: 2>&1 || true)
  [ "${n%%.*}" -lt 300 ]
}
