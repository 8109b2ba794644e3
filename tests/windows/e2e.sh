#!/usr/bin/env bash
# The Windows disk end to end under Wine (wine64) and Xvfb: the window and its client size,
# DirectDraw on a 24-bit screen (converter row 0) and a 16-bit one (row 6), "gdi", "fullscreen"
# falling back to GDI with the frame's shape kept and clicks mapped, the music advancing order by
# order, a click on the ring, Escape and Alt+F4 ending with code 0, a missing picture or song
# module ending with its message and code 0, the disk started from a folder named outside the
# ANSI code page, and the media buttons (WM_APPCOMMAND, the media keys) and the arrows stepping
# the ring; before all that, -help and -version answering on standard output.
#   e2e.sh DISK_DIR DISKTOOL DESCRIPTION WORK_DIR   (DESCRIPTION: the disk.txt it was built from)
# KORVATH_NO_BOX keeps message boxes from waiting for a click; the text still goes to stderr.
set -euo pipefail
disk=$(realpath "$1") disktool=$(realpath "$2") description=$3 work=$4
title=$("$disktool" disk "$description" --title)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KORVATH_NO_BOX=1
. "$(dirname "$0")/wine_env.sh"
pictures=$work/pictures
fail() {
  echo "FAIL: $*"
  for f in "$work"/*.stderr; do [ -f "$f" ] && { echo "-- $f"; tail -n 5 "$f"; }; done
  exit 1
}

start_x() { # DEPTH
  xvfb_start "$work" 1024x768x"$1" || fail "Xvfb did not start (see $work/xvfb.log)"
}

# run NAME DIR ARGS...: starts korvath.exe in DIR; its stderr goes to NAME.stderr.
run() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && exec "$WINE" korvath.exe "$@") >"$work/$name.stdout" 2>"$work/$name.stderr" &
  program=$!
}
find_window() {
  window=$(xvfb_window "$title" 60)
  [ -n "$window" ] || fail "no window titled '$title'"
}
# The C run-time writes text-mode lines: "\r\n".
has_line() { # NAME LINE: LINE whole, or its start when it ends in "*"
  local text
  text=$(tr -d '\r' <"$work/$1.stderr")
  case "$2" in
  *\*) grep -qF -- "${2%\*}" <<<"$text" ;;
  *) grep -qxF -- "$2" <<<"$text" ;;
  esac
}
expect_line() { # NAME LINE
  for _ in $(seq 50); do has_line "$1" "$2" && return 0; sleep 0.1; done
  fail "$1: no line '$2' on stderr"
}
shot() { import -window "$window" "$work/$1"; }
# differ A B GEOMETRY: pixels that differ between two screenshots in the region.
differ() {
  convert "$work/$1" -crop "$3" +repage "$work/a.png"
  convert "$work/$2" -crop "$3" +repage "$work/b.png"
  local n
  n=$(compare -metric AE -fuzz 4% "$work/a.png" "$work/b.png" null: 2>&1 || true)
  echo "${n%%.*}"
}
mkdir -p "$work/pictures"
"$disktool" extract "$disk/korvath.exe" "$work/pictures" >/dev/null

# 0. -help and -version answer on standard output, with code 0, before any window (no display).
for word in -help /? -version; do
  code=0
  (cd "$disk" && exec env -u DISPLAY "$WINE" korvath.exe "$word") >"$work/usage.stdout" \
    2>"$work/usage.stderr" || code=$?
  [ $code -eq 0 ] || fail "$word: ended with code $code"
  usage=$(tr -d '\r' <"$work/usage.stdout")
  case $word in
    -version) [[ $usage =~ ^korvath\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "-version printed '$usage'" ;;
    *) [[ $usage == *-fullscreen* && $usage == *"music disk"* ]] || fail "$word printed '$usage'" ;;
  esac
done
# Wine's desktop process started without a display would serve the next runs: end it.
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
echo "-help, /? and -version answered without a display"

# 1. 24-bit screen: DirectDraw, row 0; client 350 x 250; music advancing; ring click; Escape.
start_x 24
run depth24 "$disk" -v
find_window
expect_line depth24 "video: directdraw windowed, converter row 0, scale 1.00"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "350x250" ] || fail "client area is $geometry, not 350x250"
sleep 2
shot start.png
panel_shows start.png song00.gif || fail "song 1's picture is not shown"
# The dial turns by a step at each new order of the song: wait for it (up to 45 s).
advanced=""
for i in $(seq 15); do
  sleep 3
  shot later.png
  [ "$(differ start.png later.png 150x170+0+80)" -gt 50 ] && { advanced=$((3 * i)); break; }
done
[ -n "$advanced" ] || fail "the dial did not turn within 45 s: the music is not advancing"
echo "music advanced an order within ${advanced} s"
# (142, 180) lies on the ring straight right of the centre: the segment of song 4.
xdotool mousemove --window "$window" 142 180 click 1
sleep 1.5
shot picked.png
panel_shows picked.png song03.gif || fail "the click did not pick song 4"
shot picked.png && cp "$work/picked.png" "$work/screenshot.png"
press Escape
ended "Escape"
stop_all
echo "24-bit: DirectDraw row 0, 350x250, music advancing, ring click, Escape: code 0"

# 2. 16-bit screen: DirectDraw, row 6; Alt+F4 closes the window from outside.
start_x 16
run depth16 "$disk" -v
find_window
expect_line depth16 "video: directdraw windowed, converter row 6, scale 1.00"
sleep 2
shot depth16.png
panel_shows depth16.png song00.gif || fail "16-bit: song 1's picture is not shown"
press alt+F4
ended "Alt+F4"
stop_all
echo "16-bit: DirectDraw row 6, Alt+F4: code 0"

# 3. "gdi" forces GDI; 4. "fullscreen" falls back to GDI over the whole screen.
start_x 24
run gdi "$disk" -v /GDI
find_window
expect_line gdi "video: gdi windowed, converter row -1, scale 1.00"
sleep 2
shot gdi.png
panel_shows gdi.png song00.gif || fail "gdi: song 1's picture is not shown"
press Escape
ended "gdi, Escape"
"$WINESERVER" -k 2>/dev/null || true
run fullscreen "$disk" -v -fullscreen
find_window
expect_line fullscreen "video: gdi fullscreen, converter row -1, scale 2.93"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1024x768" ] || fail "fullscreen: the window is $geometry, not the screen's 1024x768"
# The frame keeps its shape: 1024 x 731 at (0, 18), black above and below. Read back at the
# frame's own size, it shows song 1's picture; a click at the scaled place of (142, 180) picks
# song 4, and one on the black border above (the greetings button, unscaled) does nothing.
sleep 2
frame_shot() { # NAME: the frame's place in a screenshot, back at 350 x 250
  import -window "$window" "$work/full.png"
  convert "$work/full.png" -crop 1024x731+0+18 +repage -filter point -resize '350x250!' "$work/$1"
}
black() { # GEOMETRY: the screenshot's region is black
  [ "$(convert "$work/full.png" -crop "$1" +repage -format '%[max]' info:)" = "0" ]
}
frame_shot full_start.png
panel_shows full_start.png song00.gif || fail "fullscreen: song 1's picture is not at the frame's place"
black 1024x18+0+0 && black 1024x19+0+749 || fail "fullscreen: the border around the frame is not black"
xdotool mousemove --window "$window" 416 545 click 1
sleep 1.5
frame_shot full_picked.png
panel_shows full_picked.png song03.gif || fail "fullscreen: the scaled ring click did not pick song 4"
xdotool mousemove --window "$window" 120 10 click 1
sleep 1.5
frame_shot full_border.png
panel_shows full_border.png song03.gif || fail "fullscreen: a click on the border changed the panel"
press Escape
ended "fullscreen, Escape"
stop_all
echo "gdi: GDI windowed; fullscreen: GDI, the frame's shape kept, a scaled ring click; Escape: code 0"

# 5. A picture missing from the archive and the folder: its message, no window, code 0.
mkdir -p "$work/broken"
cp "$disk"/*.xm "$disk"/*.mod "$work/broken/" 2>/dev/null || true
cp "$disk/korvath.exe" "$work/broken/korvath.exe"
(cd "$work/pictures" && ls | grep -vx song05.gif | sed "s|^|$work/pictures/|") >"$work/keep"
xargs "$disktool" pack "$work/broken/korvath.exe" <"$work/keep" >/dev/null
start_x 24
run missing "$work/broken"
ended "missing picture"
has_line missing "korvath system panic: l_loadfile: song05.gif not found" ||
  fail "missing picture: no message on stderr"
xdotool search --name '^Tlorin Lights$' >/dev/null 2>&1 && fail "missing picture: a window was shown"
stop_all
echo "missing picture: message and code 0"

# 6. A song module missing beside the program: the frame thread meets it at the first song; the
# main thread reports it, tears down and ends with code 0.
rm "$work/broken"/*
cp "$disk"/*.xm "$disk"/*.mod "$disk/korvath.exe" "$work/broken/" 2>/dev/null || true
rm "$work/broken/heroes01.xm"
start_x 24
run nosong "$work/broken"
ended "missing song"
has_line nosong "korvath system panic: bass: can't play file heroes01.xm" ||
  fail "missing song: no message on stderr"
stop_all
echo "missing song module: message and code 0"

# 7. The disk in a folder whose name lies outside the ANSI code page (cp1252 has no '♪' nor 'Ω'),
# started from another working folder: its archive and songs are found through the program's
# own path, and the window shows song 1. The narrow calls turned the name into '?'.
unicode="$work/Tlörin ♪ Ω"
mkdir -p "$unicode"
cp "$disk"/*.xm "$disk"/*.mod "$disk/korvath.exe" "$unicode/" 2>/dev/null || true
start_x 24
(cd "$work" && LC_ALL=C.UTF-8 exec "$WINE" "$unicode/korvath.exe") >"$work/unicode.stdout" \
  2>"$work/unicode.stderr" &
program=$!
find_window
sleep 2
shot unicode.png
panel_shows unicode.png song00.gif || fail "a folder named outside the code page: song 1 is not shown"
press Escape
ended "a folder named outside the code page, Escape"
stop_all
echo "a folder named outside the ANSI code page: the window shows song 1; Escape: code 0"

# 8. The media buttons and the arrows pick the next and previous ring segment: a WM_APPCOMMAND
# posted as a headset's button does, the keyboard's media keys (Wine maps them to VK_MEDIA_*),
# Right and Left.
x86_64-w64-mingw32-g++-posix -O2 -static -o "$work/appcommand.exe" \
  "$(dirname "$0")/appcommand.cpp" || fail "appcommand.exe does not build"
start_x 24
run media "$disk"
find_window
sleep 2
step() { # WHAT PICTURE
  sleep 1.5
  shot media.png
  panel_shows media.png "$2" || { cp "$work/media.png" "$work/media-failed.png"; fail "$1 did not show $2"; }
}
"$WINE" "$work/appcommand.exe" "$title" 11 >"$work/appcommand.stdout" 2>&1 ||
  fail "appcommand: $(cat "$work/appcommand.stdout")"
step "WM_APPCOMMAND next track" song01.gif
"$WINE" "$work/appcommand.exe" "$title" 12 >"$work/appcommand.stdout" 2>&1 ||
  fail "appcommand: $(cat "$work/appcommand.stdout")"
step "WM_APPCOMMAND previous track" song00.gif
press XF86AudioNext
step "the next-track key" song01.gif
press Right
step "Right" song02.gif
press Left
step "Left" song01.gif
press XF86AudioPrev
step "the previous-track key" song00.gif
# Space holds the music and the clock; a second press plays on.
press space
sleep 0.5
shot held1.png
sleep 2.2
shot held2.png
[ "$(differ held1.png held2.png 40x12+295+17)" -eq 0 ] || fail "the clock moved while paused"
press space
sleep 2.2
shot held3.png
[ "$(differ held2.png held3.png 40x12+295+17)" -gt 0 ] || fail "the clock did not go on after a second Space"
# The window's title stays the disk's own.
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "the title changed"
press Escape
ended "media keys, Escape"
stop_all
echo "media buttons and arrows: next and previous ring segment; Space: pause and play on"
echo "windows e2e: all passed"
