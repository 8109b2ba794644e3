#!/usr/bin/env bash
# Installs the Debian packages (Debian 12) a task needs, by profile; only missing ones are fetched.
#   setup.sh [--packages-only] [PROFILE...]   (no profile: run, test and windows)
#     run      build and play the disk: compiler, CMake, Ninja, SDL2, libopenmpt, libpng (disktool),
#              the three music packages, and Xvfb, xdotool, ImageMagick and sox for a machine
#              without a display
#     test     what the tests, benchmarks and fuzzers add
#     windows  the mingw-w64 cross compilers, Wine, and libopenmpt cross-built once from Debian's
#              source package (cmake/build-libopenmpt-mingw.sh)
#     web      emscripten, Chromium (headless, for the page's tests) and python3 (the local server),
#              and libopenmpt built once for wasm32 from the same source package
#              (cmake/build-libopenmpt-web.sh); not part of the default, scripts/web.sh asks for it
# --packages-only installs the packages and leaves the libopenmpt caches (the test command builds
# them in the background while it builds and tests the Linux program). Installing needs root;
# without it, the script prints the apt-get line to give an administrator.
# A user who is not root and has everything installed is not stopped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/apt_sources.sh"

RUN_PACKAGES=(
  build-essential cmake ninja-build pkgconf
  libsdl2-dev libopenmpt-dev libpng-dev
  # disktool converts a maker's PNG art: libimagequant chooses the palettes
  libimagequant-dev
  # MPRIS: the desktop's media controls see and drive the disk over the session bus (the
  # program loads libdbus-1 at run time; nothing to build against)
  libdbus-1-3
  heroes-sound-tracks tecnoballz-data freedroid-data
  xvfb xdotool imagemagick sox
  # X fonts, so the program's message boxes can be drawn under Xvfb
  xfonts-base
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # peers for cross-checks and benchmarks; makepics' text rendering and its fonts
  libgif-dev libjpeg62-turbo-dev zlib1g-dev libfreetype-dev fonts-dejavu-core
  # the end-to-end driver and the window lookups it makes
  python3 x11-utils
  # the release's tests: its zips unpacked, the menu entry validated; the release benchmark's
  # peer packs with zip
  unzip zip desktop-file-utils
  # a session bus of the tests' own, and the tools desktops drive MPRIS players with
  dbus-daemon playerctl systemd
)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 dpkg-dev)
WEB_PACKAGES=(emscripten chromium python3 dpkg-dev)

caches=1
if [ "${1:-}" = --packages-only ]; then
  caches=0
  shift
fi
profiles=("$@")
[ ${#profiles[@]} -gt 0 ] || profiles=(run test windows)
wanted=()
windows=0
web=0
for profile in "${profiles[@]}"; do
  case $profile in
    run) wanted+=("${RUN_PACKAGES[@]}") ;;
    test) wanted+=("${TEST_PACKAGES[@]}") ;;
    windows) wanted+=("${WINDOWS_PACKAGES[@]}") windows=1 ;;
    web) wanted+=("${WEB_PACKAGES[@]}") web=1 ;;
    *) echo "setup: unknown profile '$profile' (run, test, windows or web)" >&2; exit 2 ;;
  esac
done

installed() { # PACKAGE
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)
  [ "$status" = "install ok installed" ]
}
is_root() { [ "$(id -u)" -eq 0 ]; }

missing=()
for p in "${wanted[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  if ! is_root; then
    echo "setup: these packages are missing and installing them needs root; ask an administrator" >&2
    echo "setup: to run:  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# libopenmpt's source for the cross builds: fetched only when neither the libraries nor an
# unpacked source (kept with the Windows cache) are there yet.
need_source() { # PROFILE
  local unpacked
  unpacked=$(compgen -G "${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}/src/libopenmpt-*/configure" || true)
  if [ -z "$unpacked" ] && ! apt_has_source libopenmpt; then
    if ! is_root; then
      echo "setup: fetching libopenmpt's source needs a deb-src entry in the package sources, and" >&2
      echo "setup: adding one needs root: run scripts/setup.sh $1 as root once" >&2
      exit 1
    fi
    apt_add_deb_src
  fi
}

# Windows: libopenmpt for mingw-w64, built once into the cache from Debian's source package.
cache=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}
if [ $caches -eq 1 ] && [ $windows -eq 1 ] &&
  { [ ! -f "$cache/x86_64/lib/libopenmpt.a" ] || [ ! -f "$cache/i686/lib/libopenmpt.a" ]; }; then
  need_source windows
  bash "$here/../cmake/build-libopenmpt-mingw.sh"
fi

# Web: libopenmpt for wasm32 with emscripten, built once into its cache from the same source.
if [ $caches -eq 1 ] && [ $web -eq 1 ] && [ ! -f "${KORVATH_WEB_CACHE:-/var/cache/korvath-web}/wasm32-oz-lto/lib/libopenmpt.a" ]; then
  need_source web
  bash "$here/../cmake/build-libopenmpt-web.sh"
fi
# And the art libraries the maker's page converts with (zlib, libpng, libimagequant), the same way.
if [ $caches -eq 1 ] && [ $web -eq 1 ] &&
  [ ! -f "${KORVATH_WEB_CACHE:-/var/cache/korvath-web}/wasm32-art-o2/lib/libimagequant.a" ]; then
  if ! apt_has_source libimagequant; then
    is_root || { echo "setup: fetching the art libraries' sources needs a deb-src entry; run scripts/setup.sh web as root once" >&2; exit 1; }
    apt_add_deb_src
  fi
  bash "$here/../cmake/build-art-web.sh"
fi
