#!/usr/bin/env bash
# Cross-builds the Windows engine korvath.exe with mingw-w64 (build-win64: x86_64, build-win32:
# i686), runs the back-end's unit tests with fake devices (tests/windows: DirectDraw, WinMM) under
# Wine, assembles the shipped disk onto the x86_64 engine with the Linux build's disktool into
# build-win64/disk, and runs it end to end under Wine and Xvfb. Expects `scripts/setup.sh windows`
# and the Linux build's disktool (scripts/build.sh); scripts/test.sh calls this at its end. A step
# that cannot be built or run fails with the reason. The last line counts the steps: "N passed, N
# failed"; the exit code is 1 when one failed.
# With --disk FILE, the disk FILE describes (a description in any folder) is assembled into
# build-win64/disk instead, and that folder is checked to hold exactly the program and the song
# modules, the program being the engine byte for byte with the archive after it; the run under
# Wine plays the shipped disk only (it knows its pictures), so it is not made then.
#   bash scripts/test_windows.sh [--disk FILE]
set -uo pipefail
description=""
if [ "${1:-}" = --disk ]; then
  if [ $# -ne 2 ] || [ ! -f "$2" ]; then
    echo "windows: --disk needs a disk's description (a file such as mydisk/disk.txt)" >&2
    exit 2
  fi
  description=$(realpath "$2")
elif [ $# -gt 0 ]; then
  echo "windows: unknown argument $1 (--disk FILE)" >&2
  exit 2
fi
cd "$(dirname "$0")/.." || exit 1

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "== windows: FAILED: $*" >&2; }
finish() {
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
}

missing=()
for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x "${WINE:-/usr/lib/wine/wine64}" ] || missing+=("${WINE:-/usr/lib/wine/wine64}")
if [ ${#missing[@]} -gt 0 ]; then
  fail "missing: ${missing[*]} (bash scripts/setup.sh run windows)"
  finish
fi
if ! bash cmake/build-libopenmpt-mingw.sh; then # once; kept in /var/cache/korvath-mingw
  fail "libopenmpt for mingw-w64 could not be built (cmake/build-libopenmpt-mingw.sh)"
  finish
fi

host=${BUILD_DIR:-build}
case $host in
  /*) disktool=$host/tools/disktool/disktool ;;
  *) disktool=$PWD/$host/tools/disktool/disktool ;;
esac
[ -n "$description" ] || description=$PWD/content/disk.txt
if [ ! -x "$disktool" ]; then
  fail "the Linux build's disktool ($disktool) is not built (bash scripts/build.sh)"
  finish
fi

for target in x86_64:build-win64 i686:build-win32; do
  arch=${target%%:*} dir=${target#*:}
  if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_PLATFORM=win32 -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" >/dev/null &&
    ninja -C "$dir" -j2 korvath_exe win32_tests; then
    echo "== windows: $arch: $dir/player/korvath.exe and the unit tests link"
    pass
  else
    fail "$arch: $dir/player/korvath.exe does not build"
  fi
done

# The unit tests with fake devices (and ddraw.dll as the program loads it), x86_64 under Wine
# (32-bit programs cannot run here). The presentation tests open a window or DirectDraw, so they
# run on a virtual display.
wine_end() { # the Wine server and its desktop, bound to the display that is gone
  WINEPREFIX=${KORVATH_WINEPREFIX:-/var/cache/korvath-mingw/wine64} \
    "${WINESERVER:-/usr/lib/wine/wineserver}" -k 2>/dev/null || true
}
unit() { # NAME EXE: runs EXE; its output goes to build-win64/NAME.log
  local log=build-win64/$1.log
  if [ ! -f "$2" ]; then
    fail "$1: $2 was not built"
    return 1
  fi
  if (. scripts/xvfb.sh && xvfb_start build-win64 && trap 'wine_end; xvfb_stop' EXIT &&
    WINEPREFIX=${KORVATH_WINEPREFIX:-/var/cache/korvath-mingw/wine64} WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" "${WINE:-/usr/lib/wine/wine64}" "$2") >"$log" 2>&1; then
    tr -d '\r' <"$log" | grep -a "^$1: "
    return 0
  fi
  tr -d '\r' <"$log" | grep -a -e "^FAIL" -e "^$1: " >&2
  fail "$1 under Wine (see $log)"
  return 1
}
if unit ddraw_test build-win64/tests/windows/test_win32_ddraw.exe; then pass; fi
if unit ddraw_load_test build-win64/tests/windows/test_win32_ddraw_load.exe; then pass; fi
if unit device_test build-win64/tests/windows/test_win32_device.exe; then
  # Said once per refusal, and each of the test's two devices refuses once.
  said=$(grep -c "sound: the audio device refused a buffer" build-win64/device_test.log || true)
  if [ "$said" = 2 ]; then pass; else fail "device_test: the refusal was said $said times, not 2"; fi
fi

engine=build-win64/player/korvath.exe
if [ ! -f "$engine" ]; then
  fail "e2e: there is no x86_64 korvath.exe to run"
elif ! "$disktool" assemble "$description" --engine "$engine" --out build-win64/disk \
  --platform windows; then
  fail "e2e: the Windows disk (build-win64/disk) could not be assembled"
elif [ "$description" != "$PWD/content/disk.txt" ]; then
  # The disk folder holds the program and the description's song modules, nothing else; the
  # program begins with the engine, byte for byte.
  wanted=$( (echo korvath.exe; "$disktool" disk "$description" |
    python3 -c 'import json, sys; [print(r["module"]) for r in json.load(sys.stdin)["songs"]]') |
    sort -u)
  size=$(stat -c %s "$engine")
  if [ "$(ls build-win64/disk | sort)" != "$wanted" ]; then
    fail "build-win64/disk holds $(ls build-win64/disk | tr '\n' ' '), not $(echo $wanted)"
  elif ! cmp -s -n "$size" "$engine" build-win64/disk/korvath.exe; then
    fail "build-win64/disk/korvath.exe does not begin with the engine $engine"
  else
    echo "== windows: build-win64/disk holds the engine with the archive of $description, and its song modules"
    pass
  fi
else
  echo "== windows: e2e under Wine and Xvfb"
  if bash tests/windows/e2e.sh build-win64/disk "$disktool" "$description" build-win64/e2e; then
    pass
  else
    fail "e2e under Wine (see build-win64/e2e)"
  fi
fi
finish
