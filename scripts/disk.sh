#!/usr/bin/env bash
# Builds the disk a description kept in any folder describes: the program with its archive and
# the song modules beside it, in a disk folder of its own. Its last line is that folder.
#   bash scripts/disk.sh FILE
# The description's paths are relative to its own folder. Its build folder is
# $BUILD_DIR/disks/NAME-HASH (BUILD_DIR: build), NAME its folder's name and HASH from its full
# path, so two descriptions never share one and the maker's folder gets no build files. Only the
# song table and the program's entry are compiled there (cmake/own-disk.cmake): the engine comes
# from $BUILD_DIR, configured here for the disk alone when it is not configured yet, and built.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: bash scripts/disk.sh FILE (a disk's description, e.g. mydisk/disk.txt)" >&2
  exit 2
fi
if [ ! -f "$1" ]; then
  echo "disk: there is no description $1" >&2
  exit 1
fi
description=$(realpath "$1")
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
engine=$(realpath -m "$BUILD_DIR")
if [ ! -f "$engine/CMakeCache.txt" ]; then
  cmake -S . -B "$engine" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
fi
cached() { sed -n "s/^$1:[A-Z]*=//p" "$engine/CMakeCache.txt"; }
platform=$(cached KORVATH_PLATFORM)
if [ "$platform" != sdl ]; then
  echo "disk: the build in $engine is configured for the platform '$platform', not Linux (sdl):" \
    "remove $engine/CMakeCache.txt, or set BUILD_DIR to a Linux build" >&2
  exit 1
fi
ninja -C "$engine" korvath disktool >&2

folder=$(basename "$(dirname "$description")" | tr -c 'A-Za-z0-9._\n-' '_')
hash=$(printf '%s' "$description" | sha256sum | cut -c1-10)
own=$engine/disks/$folder-$hash
cmake -S . -B "$own" -G Ninja -DKORVATH_ENGINE_BUILD="$engine" -DKORVATH_DISK="$description" \
  -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE="$(cached KORVATH_SANITIZE)" \
  -DCMAKE_C_COMPILER="$(cached CMAKE_C_COMPILER)" \
  -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" >/dev/null
ninja -C "$own" disk >&2
echo "$own/disk"
