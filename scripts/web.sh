#!/usr/bin/env bash
# Builds the web engine (build-web/engine/: index.html, korvath.js, korvath.wasm, korvath-sound.js,
# korvath-sound.wasm and the service worker's template, the same for every disk) and assembles
# the disk onto it as a web page in build-web/disk/ (the engine's files with the page's title and
# files filled in, the web app's manifest and icons, the archive korvath.dat and the song
# modules): a plain static folder. It also makes the maker's page, build-web/maker/ (disktool in
# a web page, docs/maker-page.md), once the Windows engines it carries are built. With --serve,
# serves the disk's page on 127.0.0.1 (python3's http.server, port $KORVATH_WEB_PORT or 8350) and
# prints the address; with --test, checks the page in headless Chromium (tests/web/page_test.py),
# then the maker's page (tests/web/maker_test.py). With --disk FILE, the page is the disk FILE
# describes (a description in any folder); the page test knows the shipped disk only, so it does
# not take --disk.
#   bash scripts/web.sh [--disk FILE] [--serve | --test]
set -euo pipefail
serve=0
test=0
description=""
while [ $# -gt 0 ]; do
  case $1 in
    --serve) serve=1 ;;
    --test) test=1 ;;
    --disk)
      if [ $# -lt 2 ] || [ ! -f "$2" ]; then
        echo "web: --disk needs a disk's description (a file such as mydisk/disk.txt)" >&2
        exit 2
      fi
      description=$(realpath "$2")
      shift
      ;;
    *) echo "web: unknown argument $1 (--disk FILE, --serve or --test)" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$description" ] && [ $test -eq 1 ]; then
  echo "web: --test checks the shipped disk's page; build the page of $description without it" >&2
  exit 2
fi
cd "$(dirname "$0")/.."

bash scripts/setup.sh run web # libopenmpt for wasm32 once, kept in /var/cache/korvath-web
bash cmake/build-art-web.sh # zlib, libpng and libimagequant for the maker's page, once, there too

# The Linux build gives disktool, which assembles the page.
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON >/dev/null
ninja -C "$BUILD_DIR" disktool
disktool=$PWD/$BUILD_DIR/tools/disktool/disktool
[ -n "$description" ] || description=$PWD/content/disk.txt

# emcc's optimizer needs acorn from Debian's node modules; emscripten 3.1.6's output fails under
# node >= 18's own fetch.
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVATH_WERROR=ON \
  -DKORVATH_PLATFORM=web >/dev/null
ninja -C build-web engine_web maker_web
"$disktool" assemble "$description" --engine build-web/engine --out build-web/disk --platform web
page=$PWD/build-web/disk
wasm=$(cat "$page"/*.wasm | wc -c)
gz=$(for f in "$page"/*.wasm; do gzip -9 -c "$f"; done | wc -c)
echo "web: the page is in $page (its .wasm files $wasm bytes, $gz gzipped)"

# The maker's page (build-web/maker/) with the engines the kit carries, staged as
# scripts/release.sh stages them: made when the Windows engines are built
# (scripts/test_windows.sh builds them).
maker=$PWD/build-web/maker
if [ -f "${WIN64_DIR:-build-win64}/player/korvath.exe" ] &&
  [ -f "${WIN32_DIR:-build-win32}/player/korvath.exe" ]; then
  ninja -C "$BUILD_DIR" korvath
  version=$(sed -n 's/^project(korvath VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -z "$(git status --porcelain)" ] || version=$version-dirty
  BUILD_DIR=$BUILD_DIR bash scripts/engines.sh build-web/maker-engines "$version" \
    "${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}" >/dev/null
  bash scripts/maker.sh "$maker" build-web/maker-page build-web/maker-engines "$disktool"
  echo "web: the maker's page is in $maker (disktool.wasm $(stat -c %s "$maker/disktool.wasm") bytes)"
else
  rm -rf "$maker"
  echo "web: the maker's page is not made: its engines/ needs the Windows engines" \
    "(bash scripts/test_windows.sh builds them)"
fi

if [ $test -eq 1 ]; then
  # A second page whose songs are named with '#', '%' and the other marks (tests/web/named_disk.txt).
  "$disktool" assemble tests/web/named_disk.txt --engine build-web/engine --out build-web/named \
    --platform web --pictures content/pictures
  python3 tests/web/page_test.py "$page" "$disktool" content/pictures build-web/test build-web/named
  python3 tests/web/maker_test.py "$maker" "$disktool" build-web/maker-test
fi
if [ $serve -eq 1 ]; then
  port=${KORVATH_WEB_PORT:-8350}
  echo "web: serving on http://127.0.0.1:$port/ (Ctrl+C ends)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
fi
