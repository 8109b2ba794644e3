#!/usr/bin/env bash
# `cmake --install` and `ninja uninstall` (cmake/install.cmake) in a clone whose path holds a
# space and shell characters, into a prefix that does too: a stand-in project with the clone's
# install files, a stand-in disktool and a one-file disk, so nothing is compiled. (Neither path
# holds a ';': CMake's own install_manifest.txt splits a path at one.)
# KEEP=1 keeps the work folder.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
work=$(mktemp -d)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
clone="$work/Bob's clone (2024) & co/korvath"
mkdir -p "$clone/cmake" "$clone/scripts"
cp "$root/cmake/install.cmake" "$root/cmake/uninstall.cmake" "$clone/cmake/"
cp "$root/scripts/install_desktop.sh" "$clone/scripts/"
echo "title A disk" >"$clone/disk.txt"
cat >"$clone/disktool" <<'STUB'
#!/bin/sh
# Stand-in: `disktool icons DISK OUT` and `disktool disk FILE --title`.
case $1 in
  icons) for size in 16 24 32 48 64 128 256; do echo "$size" >"$3/korvath-$size.png"; done ;;
  disk) echo "A disk" ;;
  *) exit 1 ;;
esac
STUB
chmod 755 "$clone/disktool"
cat >"$clone/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
add_executable(disktool IMPORTED)
set_target_properties(disktool PROPERTIES IMPORTED_LOCATION ${CMAKE_SOURCE_DIR}/disktool)
set(KORVATH_DISK ${CMAKE_SOURCE_DIR}/disk.txt)
set(KORVATH_DISK_DIR ${CMAKE_BINARY_DIR}/disk)
add_custom_command(OUTPUT ${KORVATH_DISK_DIR}/korvath
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVATH_DISK_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/disktool ${KORVATH_DISK_DIR}/korvath
  VERBATIM)
add_custom_target(disk ALL DEPENDS ${KORVATH_DISK_DIR}/korvath)
include(cmake/install.cmake)
PROJECT

status=0
check() { # WHAT COMMAND...
  if "${@:2}" >>"$work/log" 2>&1; then echo "ok: $1"; else echo "FAIL: $1"; status=1; fi
}
snapshot() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
build="$clone/build dir"
prefix="$work/a prefix, \$HOME #1 & 'x'"
mkdir -p "$prefix/bin"
echo before >"$prefix/bin/other"
snapshot "$prefix" >"$work/before.txt"
check "configure and build" eval 'cmake -S "$clone" -B "$build" -G Ninja && cmake --build "$build"'
check "cmake --install" cmake --install "$build" --prefix "$prefix"
check "the launcher is installed" test -x "$prefix/bin/korvath"
check "the disk is installed" test -x "$prefix/share/korvath/korvath"
check "the menu entry names the disk" grep -qx "Name=A disk" "$prefix/share/applications/korvath.desktop"
check "the icons are installed" test -f "$prefix/share/icons/hicolor/256x256/apps/korvath.png"
check "ninja uninstall" ninja -C "$build" uninstall
check "the prefix is as it was" diff "$work/before.txt" <(snapshot "$prefix")
[ $status -eq 0 ] || tail -n 40 "$work/log"
exit $status
