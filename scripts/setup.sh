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
  # fonts for the X server, so message boxes can be drawn under Xvfb
  xfonts-base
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
