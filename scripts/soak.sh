#!/usr/bin/env bash
# A soak test: the disk, built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# plays for MINUTES (default 30) on a virtual display (Xvfb) while random clicks (dial ring, order
# buttons, greetings and their page buttons, the hidden corner), random keys and Shift+Control
# reach it; its resident memory (RSS) is sampled each minute. It passes when
#   - the sanitizers report nothing,
#   - no later RSS sample exceeds the start-up RSS (the largest of the first two minutes' samples)
#     by more than SOAK_RSS_TOLERANCE_MB (default 24 MiB),
#   - the clock still moves at the end (two pictures of its area a few seconds apart differ),
#   - Escape then ends the disk with exit code 0.
#
#   bash scripts/soak.sh [MINUTES]
#   SOAK_DIR=DIR     where the log, the RSS samples and the screenshots go (build-asan/soak-DATE)
#   SOAK_NICE=N      run the disk under nice -n N (default 10)
#   SOAK_LEAKS=0     no leak check at exit (LeakSanitizer), for systems whose libraries leak
#
# ASan's quarantine of freed memory is held to 16 MiB so that RSS follows the program's own
# memory instead of the quarantine filling up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
minutes=${1:-30}
tolerance_mb=${SOAK_RSS_TOLERANCE_MB:-24}
nice_level=${SOAK_NICE:-10}

for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=address,undefined -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF >/dev/null
if ! ninja -C build-asan -t targets all | grep -q '^disk:'; then
  echo "soak: build-asan has no disk target (are the song modules installed?)" >&2
  exit 1
fi
# The disk is assembled by the instrumented disktool; its own leaks are not the disk's.
ASAN_OPTIONS=detect_leaks=0 ninja -C build-asan disk
disk=$root/build-asan/disk

out=${SOAK_DIR:-$root/build-asan/soak-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$out/korvath.log
echo "soak: $minutes minutes; log, RSS samples and screenshots in $out"

. scripts/xvfb.sh
program=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi
  xvfb_stop
}
trap cleanup EXIT
xvfb_start "$out" || { echo "soak: Xvfb did not start (see $out/xvfb.log)" >&2; exit 1; }

leaks=1
[ "${SOAK_LEAKS:-1}" = 0 ] && leaks=0
(cd "$disk" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
  ASAN_OPTIONS=quarantine_size_mb=16:detect_leaks=$leaks UBSAN_OPTIONS=print_stacktrace=1 \
  exec nice -n "$nice_level" ./korvath) >"$log" 2>&1 &
program=$!
window=$(timeout 60 xdotool search --sync --name . 2>/dev/null | head -n 1 || true)
if [ -z "$window" ]; then
  echo "soak: the disk showed no window; its output:" >&2
  cat "$log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool mousemove --window "$window" 175 125

# Frame points (the window shows the frame at 350 x 250, one pixel each).
click() {
  xdotool mousemove --window "$window" "$1" "$2" mousedown 1
  sleep 0.08
  xdotool mouseup 1
}
# A point on the dial's ring (centre 40,180, radius 92-108) at a random angle the frame shows.
ring_click() {
  local a=$((RANDOM % 2200 - 350)) r=$((92 + RANDOM % 17))
  read -r x y < <(awk -v a="$a" -v r="$r" 'BEGIN { t = a / 1000;
    printf "%d %d\n", 40 + r * sin(t) + 0.5, 180 - r * cos(t) + 0.5 }')
  click "$x" "$y"
}
keys=(a z space Return Tab Left Right Up Down F1 1 5 BackSpace Page_Up Home)
action() {
  case $((RANDOM % 12)) in
    0 | 1 | 2) ring_click ;;
    3) click 108 190 ;;                               # next order
    4) click 50 112 ;;                                # previous order
    5) click 120 30 ;;                                # greetings on and off
    6) click $((287 + RANDOM % 46)) $((220 + RANDOM % 13)) ;; # a greetings page button
    7) click 349 249 ;;                               # the hidden corner
    8) xdotool keydown Shift_L keydown Control_L; sleep 0.2; xdotool keyup Control_L keyup Shift_L ;;
    9 | 10) xdotool key "${keys[$((RANDOM % ${#keys[@]}))]}" ;;
    11) click $((RANDOM % 350)) $((RANDOM % 250)) ;;  # anywhere
  esac
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$program/status" 2>/dev/null || echo 0; }

alive() { kill -0 "$program" 2>/dev/null; }
: >"$out/rss.txt"
actions=0
for minute in $(seq "$minutes"); do
  end=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$end" ] && alive; do
    action
    actions=$((actions + 1))
    sleep "0.$((2 + RANDOM % 7))"
  done
  alive || break
  echo "$minute $(rss_kb)" | tee -a "$out/rss.txt" | awk '{ printf "soak: minute %d, RSS %.1f MiB\n", $1, $2 / 1024 }'
done

failures=()
if ! alive; then
  failures+=("the disk ended by itself during the soak")
else
  # The greetings hide the clock: close them (the button does nothing when they are not shown).
  click 309 226
  sleep 1
  clock() { import -window "$window" -crop 26x12+306+18 +repage "$out/clock-$1.png"; md5sum <"$out/clock-$1.png"; }
  first=$(clock 1)
  sleep 3
  second=$(clock 2)
  import -window "$window" "$out/end.png"
  [ "$first" != "$second" ] || failures+=("the clock did not move in 3 seconds (see $out/clock-1.png)")

  xdotool keydown Escape
  sleep 0.3
  xdotool keyup Escape
  for _ in $(seq 100); do alive || break; sleep 0.1; done
  if alive; then
    failures+=("the disk did not end after Escape")
    kill "$program"
  fi
fi
set +e
wait "$program"
code=$?
set -e
program=""
[ "$code" -eq 0 ] || failures+=("exit code $code")

reports=$(grep -cE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" || true)
[ "$reports" -eq 0 ] || failures+=("$reports sanitizer reports in $log")

# RSS: start-up is the largest of the first two samples; every later one stays within tolerance.
read -r startup peak last samples < <(awk 'NR <= 2 && $2 > s { s = $2 } NR > 2 && $2 > p { p = $2 }
  { l = $2 } END { print s + 0, p + 0, l + 0, NR }' "$out/rss.txt")
echo "soak: $actions actions; RSS start-up $((startup / 1024)) MiB, later peak $((peak / 1024)) MiB," \
  "end $((last / 1024)) MiB over $samples samples (tolerance $tolerance_mb MiB)"
[ "$samples" -ge "$minutes" ] || failures+=("only $samples of $minutes RSS samples")
if [ "$peak" -gt $((startup + tolerance_mb * 1024)) ]; then
  failures+=("RSS grew from $((startup / 1024)) to $((peak / 1024)) MiB")
fi

if [ "${#failures[@]}" -gt 0 ]; then
  printf 'soak: FAILED: %s\n' "${failures[@]}" >&2
  grep -E -A12 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -n 60 >&2 || true
  exit 1
fi
echo "soak: passed (log $log)"
