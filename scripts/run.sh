#!/usr/bin/env bash
# Sets the machine up, builds the disk and runs it from build/disk: in a window when there is a
# display; without one, on a virtual display (Xvfb) for 30 seconds, leaving a screenshot (PNG) and
# the sound it played (WAV) in a folder it names. Arguments go to the program (-gdi, -windowed,
# -fullscreen, -v). With --disk FILE first, the disk FILE describes (a description in any folder)
# is assembled by scripts/disk.sh into a folder of its own (the engine built once, the disk
# packed onto it) and played from there.
#   bash scripts/run.sh [--disk FILE] [PROGRAM OPTIONS...]
#   KORVATH_RUN_SECONDS  how long to play without a display (30)
#   KORVATH_RUN_DIR      where to leave the screenshot and the sound (build/run-DATE-TIME, or
#                        run-DATE-TIME beside the disk folder of a --disk description)
set -euo pipefail
description=""
if [ "${1:-}" = --disk ]; then
  if [ $# -lt 2 ] || [ ! -f "$2" ]; then
    echo "run: --disk needs a disk's description (a file such as mydisk/disk.txt)" >&2
    exit 2
  fi
  description=$(realpath "$2")
  shift 2
fi
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh run
BUILD_DIR=${BUILD_DIR:-build}
# Only the disk: no tests, benchmarks or fuzzers (their libraries are not even installed).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
targets=$(ninja -C "$BUILD_DIR" -t targets all)
case $'\n'$targets in
  *$'\n'disk:*) ;;
  *)
    platform=$(sed -n 's/^KORVATH_PLATFORM:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
    echo "run: the build in $BUILD_DIR has no disk target: it is configured for the platform" \
      "'$platform', which builds no Linux program (remove $BUILD_DIR/CMakeCache.txt and run again)" >&2
    exit 1
    ;;
esac
if [ -n "$description" ]; then
  disk=$(bash scripts/disk.sh "$description" | tail -n 1)
  runs=$(dirname "$disk")
else
  ninja -C "$BUILD_DIR" disk
  disk=$root/$BUILD_DIR/disk
  runs=$root/$BUILD_DIR
fi

if [ -n "${DISPLAY:-}" ]; then
  cd "$disk"
  exec ./korvath "$@"
fi

seconds=${KORVATH_RUN_SECONDS:-30}
out=${KORVATH_RUN_DIR:-$runs/run-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
echo "run: there is no display (DISPLAY is not set), so the disk plays for $seconds seconds on a"
echo "run: virtual display (Xvfb) and leaves a screenshot and its sound in $out"

. scripts/xvfb.sh
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  xvfb_stop
}
trap cleanup EXIT
xvfb_start "$out" || { echo "run: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }

# SDL's disk audio driver writes what the device plays, in the device's format: signed 16-bit
# native-endian stereo at 44,100 Hz (sound/sound.h), at the pace of a real sound card.
raw=$out/sound.raw
(cd "$disk" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$raw" exec ./korvath "$@") \
  >"$out/korvath.log" 2>&1 &
program=$!
windows=$(timeout 60 xdotool search --sync --name . 2>/dev/null || true)
window=${windows%%$'\n'*}
if [ -z "$window" ]; then
  echo "run: the disk showed no window; its output:" >&2
  cat "$out/korvath.log" >&2
  exit 1
fi
sleep "$seconds"
import -window "$window" "$out/screenshot.png"
# Real key presses (XTEST) go to the focused window; there is no window manager to focus it.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove --window "$window" 175 125
# The frame loop polls the key's state once a pass: hold it down long enough to be seen.
xdotool keydown Escape
sleep 0.3
xdotool keyup Escape
for _ in $(seq 150); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then
  echo "run: the disk did not end after Escape; stopping it" >&2
  kill "$program"
fi
set +e
wait "$program"
code=$?
set -e
program=""
if [ ! -s "$raw" ]; then
  echo "run: the disk played no sound (no $raw); its output:" >&2
  cat "$out/korvath.log" >&2
  exit 1
fi
endian=$(printf '\1\0' | od -An -tu2 | tr -d ' ')
[ "$endian" = 1 ] && endian=-L || endian=-B
sox -t raw -r 44100 -e signed-integer -b 16 -c 2 "$endian" "$raw" "$out/sound.wav"
rm -f "$raw"
if [ $code -ne 0 ]; then
  echo "run: the disk ended with code $code (see $out/korvath.log)" >&2
  exit 1
fi
echo "run: done. Look at $out/screenshot.png and listen to $out/sound.wav"
