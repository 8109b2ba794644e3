#!/usr/bin/env bash
# Installs every Debian package the build, the disk, the tests and the tools need.
# Runs as root on Debian 12; only packages that are missing are fetched.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkgconf git
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # program: window, events, audio device, module decoding
  libsdl2-dev libopenmpt-dev
  # peers for cross-checks and benchmarks; PNG output and text rendering for the tools
  libgif-dev libjpeg62-turbo-dev zlib1g-dev libpng-dev libfreetype-dev fonts-dejavu-core
  # the disk's music
  heroes-sound-tracks tecnoballz-data freedroid-data
  # end-to-end tests and screenshots under a virtual display
  xvfb xdotool x11-utils imagemagick sox
  # fonts for the X server, so message boxes can be drawn under Xvfb; the end-to-end driver
  xfonts-base python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Windows: the mingw-w64 cross compilers (POSIX threads), Wine (wine64) to run the x86_64 build
# in the tests, and libopenmpt for mingw-w64 built once from Debian's own source package.
WIN_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 dpkg-dev)
missing=()
for p in "${WIN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
src_list=/etc/apt/sources.list.d/korvath-src.sources
if [ ${#missing[@]} -gt 0 ] || [ ! -f "$src_list" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: installing the Windows toolchain needs root: ${missing[*]} $src_list" >&2
    exit 1
  fi
  # Source packages from Debian's own archive: the first stanza of the binary list (the main
  # archive, the same suites), as deb-src.
  [ -f "$src_list" ] || awk '/^$/ { exit } /^Types:/ { print "Types: deb-src"; next } !/^#/' \
    /etc/apt/sources.list.d/debian.sources >"$src_list"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/../cmake/build-libopenmpt-mingw.sh"
