# The virtual display the scripts and shell tests start: source this file, then xvfb_start.
# -noreset: Xvfb resets itself when its last client leaves, and for a moment after that it
# refuses the next client.

# xvfb_start DIR [SCREEN]: starts Xvfb with one screen (WxHxDEPTH, 640x480x24 by default) on a
# free display number, its log appended to DIR/xvfb.log; exports DISPLAY and sets xvfb_pid.
# Returns 1 when no display came up within 30 s.
xvfb_start() {
  local dir=$1 screen=${2:-640x480x24}
  rm -f "$dir/.display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/.display" \
    2>>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 300); do [ -s "$dir/.display" ] && break; sleep 0.1; done
  [ -s "$dir/.display" ] || return 1
  DISPLAY=:$(cat "$dir/.display")
  export DISPLAY
  rm -f "$dir/.display"
}

# xvfb_stop: ends the display xvfb_start started, if it still runs.
xvfb_stop() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}

# xvfb_window TITLE SECONDS: prints the first window titled exactly TITLE, waiting up to SECONDS
# for one; prints nothing when none came.
xvfb_window() {
  local pattern windows
  pattern=$(sed 's/[][\.*^$(){}?+|]/\\&/g' <<<"$1")
  windows=$(timeout "$2" xdotool search --sync --name "^$pattern\$" 2>/dev/null || true)
  echo "${windows%%$'\n'*}"
}
