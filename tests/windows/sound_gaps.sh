#!/usr/bin/env bash
# Gaps in the Windows program's sound under load: korvath.exe runs under Wine (whose winepulse
# driver plays into a private PulseAudio with a null sink) while LOAD busy loops (`yes`) keep a
# small machine's cores busy; the sink's monitor is recorded with parec and every run of digital
# silence of 3 ms or more between the music's first and last sound is a gap (the song itself has
# none once it has begun: see the reference line, the same stretch rendered by the Linux program
# through SDL's disk driver, i.e. libopenmpt's own render). A measurement, not a test: slow
# (SECONDS of real time per run) and its figures depend on the machine.
#   sound_gaps.sh WIN_DISK LINUX_DISK [SECONDS=23] [LOAD=3] [RUNS=2] [LINUX_RUNS=RUNS]
set -euo pipefail
win_disk=$(realpath "$1") linux_disk=$(realpath "$2")
seconds=${3:-23} load=${4:-3} runs=${5:-2} linux_runs=${6:-${5:-2}}
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=${KORVATH_WINEPREFIX:-/var/cache/korvath-mingw/wine64}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KORVATH_NO_BOX=1
work=$(mktemp -d /tmp/korvath-gaps.XXXXXX)
export XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run/pulse HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

. "$(dirname "$0")/../../scripts/xvfb.sh"
busy=() recorder="" program=""
stop_all() {
  for pid in "${busy[@]}" $recorder $program; do kill "$pid" 2>/dev/null || true; done
  busy=() recorder="" program=""
  "$WINESERVER" -k 2>/dev/null || true
  pulseaudio --kill 2>/dev/null || true
  xvfb_stop
}
trap 'stop_all; rm -rf "$work"' EXIT

# A PulseAudio of our own: a null sink as the default output, nothing else.
cat >"$work/pulse.pa" <<'PA'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=korvath rate=44100 channels=2
set-default-sink korvath
PA
pulseaudio --start --exit-idle-time=-1 -n -F "$work/pulse.pa" --log-target=file:"$work/pulse.log" ||
  { echo "pulseaudio did not start"; cat "$work/pulse.log"; exit 1; }
xvfb_start "$work" 800x600x24 || { echo "Xvfb did not start"; exit 1; }

# gaps RAW: "N gaps (lengths in ms), S s of music"
gaps() {
  python3 - "$1" <<'PY'
import array, sys
data = array.array("h")
with open(sys.argv[1], "rb") as f:
    data.frombytes(f.read())
frames = len(data) // 2
loud = [i for i in range(frames) if data[2 * i] or data[2 * i + 1]]
if not loud:
    print("0 gaps, no sound at all"); sys.exit()
first, last = loud[0], loud[-1]
runs, prev = [], first
for i in loud[1:]:
    if i - prev - 1 >= 132:  # 3 ms at 44,100 Hz
        runs.append((i - prev - 1) * 1000 // 44100)
    prev = i
print("%d gaps %s, %.1f s of music" % (len(runs), runs, (last - first + 1) / 44100))
PY
}

# record NAME COMMAND...: records the sink while COMMAND runs for SECONDS under the load.
record() {
  local name=$1
  shift
  for _ in $(seq "$load"); do yes >/dev/null & busy+=($!); done
  parec -d korvath.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/$name.raw" &
  recorder=$!
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  program=$!
  sleep "$seconds"
  # Ended as a user ends it, with Escape in its window (the only one on this display).
  for window in $(xdotool search --onlyvisible --name '.+' 2>/dev/null); do
    xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
  done
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
  sleep 0.3
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  busy=() recorder="" program=""
  echo "$name: $(gaps "$work/$name.raw")"
}

echo "korvath sound gaps over $seconds s, load $load, $(nproc) cores, PulseAudio null sink"
# The reference: the first song as the Linux program renders it, faster than real time.
(cd "$linux_disk" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 \
  SDL_DISKAUDIOFILE="$work/reference.raw" timeout "$seconds" ./korvath >/dev/null 2>&1) || true
# The disk driver pulls silence as fast as it can until the song starts: from its first sound on.
python3 -c "
n, at, d = $seconds * 44100 * 4, 0, b''
with open('$work/reference.raw', 'rb') as f:
    while True:
        block = f.read(1 << 20)
        if not block or block.strip(bytes(1)):
            break
        at += len(block)
    f.seek(at)
    d = f.read(n + (1 << 20))
first = next((i for i in range(0, len(d), 4) if d[i:i + 4] != bytes(4)), len(d))
open('$work/reference.raw', 'wb').write(d[first:first + n])"
echo "reference (libopenmpt through the Linux program, $seconds s): $(gaps "$work/reference.raw")"
for run in $(seq "$runs"); do
  record "windows-$run" bash -c "cd '$win_disk' && exec '$WINE' korvath.exe"
done
for run in $(seq "$linux_runs"); do
  record "linux-$run" bash -c "cd '$linux_disk' && SDL_AUDIODRIVER=pulseaudio exec ./korvath"
done
