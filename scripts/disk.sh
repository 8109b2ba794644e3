#!/usr/bin/env bash
# Assembles the Linux disk a description kept in any folder describes: the engine the build makes
# (build/player/korvath, the same program for every disk) with the disk's archive appended, and
# the song modules beside it, in a disk folder of its own. Its last line is that folder.
#   bash scripts/disk.sh FILE [DIR]
# The description's paths are relative to its own folder. DIR is by default
# $BUILD_DIR/own-disks/NAME-HASH/disk (BUILD_DIR: build), NAME the description's folder's name and
# HASH from its full path, so two descriptions never share one and the maker's folder gets
# nothing. Nothing is compiled for a disk: the engine and disktool are built once ($BUILD_DIR,
# configured here for the disk alone when it is not configured yet), and the disk is packed.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bash scripts/disk.sh FILE [DIR] (a disk's description, e.g. mydisk/disk.txt)" >&2
  exit 2
fi
if [ ! -f "$1" ]; then
  echo "disk: there is no description $1" >&2
  exit 1
fi
description=$(realpath "$1")
out=""
[ $# -eq 2 ] && out=$(realpath -m "$2") # the caller's path, before the cd
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
engine=$(realpath -m "$BUILD_DIR")
if [ ! -f "$engine/CMakeCache.txt" ]; then
  cmake -S . -B "$engine" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
fi
platform=$(sed -n "s/^KORVATH_PLATFORM:[A-Z]*=//p" "$engine/CMakeCache.txt")
if [ "$platform" != sdl ]; then
  echo "disk: the build in $engine is configured for the platform '$platform', not Linux (sdl):" \
    "remove $engine/CMakeCache.txt, or set BUILD_DIR to a Linux build" >&2
  exit 1
fi
ninja -C "$engine" korvath disktool >&2

if [ -z "$out" ]; then
  folder=$(basename "$(dirname "$description")" | tr -c 'A-Za-z0-9._\n-' '_')
  hash=$(printf '%s' "$description" | sha256sum | cut -c1-10)
  out=$engine/own-disks/$folder-$hash/disk
fi
"$engine/tools/disktool/disktool" assemble "$description" --engine "$engine/player/korvath" \
  --out "$out" --platform linux >&2
echo "$out"
