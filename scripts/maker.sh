#!/usr/bin/env bash
# Makes the maker's page folder OUT (made anew): the page's own files (PAGE: the web build's
# maker/, built by `ninja -C build-web maker_web`), the staged engines ENGINES (scripts/engines.sh:
# the same files the maker's kit carries) as engines/, the starter's modules and licences as
# starter/ (what `disktool new` copies, taken from a starter DISKTOOL writes), and kit.txt, the
# list of those files, which the page's worker fetches; LICENSES/: korvath's and those of the
# libraries disktool.wasm holds (zlib, libpng, libimagequant: Debian's copyright files, kept by
# cmake/build-art-web.sh). A plain static folder.
#   maker.sh OUT PAGE ENGINES DISKTOOL
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: maker.sh OUT PAGE ENGINES DISKTOOL" >&2; exit 2; }
out=$1 page=$2 engines=$3 disktool=$4
for file in index.html page.js worker.js service-worker.js disktool.js disktool.wasm; do
  [ -f "$page/$file" ] || { echo "maker: no $file in $page (ninja -C build-web maker_web)" >&2; exit 1; }
done
[ -f "$engines/release/engines.txt" ] || { echo "maker: no staged engines in $engines" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/starter"
cp "$page"/{index.html,page.js,worker.js,service-worker.js,disktool.js,disktool.wasm} "$out/"
cp -r "$engines" "$out/engines"
starter=$(mktemp -d)
trap 'rm -rf "$starter"' EXIT
"$disktool" new "$starter/disk" >/dev/null
cp -r "$starter/disk/music" "$starter/disk/licences" "$out/starter/"
art=${KORVATH_WEB_CACHE:-/var/cache/korvath-web}/wasm32-art-o2
mkdir -p "$out/LICENSES"
cp "$(dirname "$0")/../LICENSE" "$out/LICENSES/korvath.txt"
for lib in zlib libpng libimagequant; do
  [ -f "$art/$lib.copyright" ] || { echo "maker: no $art/$lib.copyright" >&2; exit 1; }
  cp "$art/$lib.copyright" "$out/LICENSES/$lib.txt"
done
cat >"$out/LICENSES/README.txt" <<'EOF'
The licences of the maker's page

korvath (the page, disktool.wasm and the engines), GPL-3.0-or-later: korvath.txt
disktool.wasm holds zlib (zlib.txt), libpng (libpng.txt) and libimagequant, GPL-3.0-or-later
(libimagequant.txt), built from Debian 12's source packages.
The engines' own licences, which every download carries: engines/release/licences/
The starter's songs: starter/licences/
EOF
(cd "$out" && find engines starter -type f | LC_ALL=C sort >kit.txt)
find "$out" -type d -exec chmod 755 {} +
find "$out" -type f -exec chmod 644 {} +
