#!/usr/bin/env bash
# Runs disktool with the arguments given, from the folder it is called in (so relative paths are
# the caller's), building it and the Linux engine (which `disktool play` plays disks with) first
# when they are not built: the disk maker's way in before any build. Set-up and build messages go
# to standard error.
#   bash path/to/korvath/scripts/disktool.sh new ~/mydisk
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in
  /*) build=$BUILD_DIR ;;
  *) build=$root/$BUILD_DIR ;;
esac
(
  cd "$root"
  bash scripts/setup.sh run
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
      -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
  fi
  ninja -C "$build" disktool korvath >/dev/null
) >&2
exec "$build/tools/disktool/disktool" "$@"
