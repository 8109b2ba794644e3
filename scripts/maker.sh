#!/usr/bin/env bash
# Makes the maker's page folder OUT (made anew): the page's own files (PAGE: the web build's
# maker/, built by `ninja -C build-web maker_web`), the staged engines ENGINES (scripts/engines.sh:
# the same files the maker's kit carries) as engines/, the starter's modules and licences as
# starter/ (what `disktool new` copies, taken from a starter DISKTOOL writes), and kit.txt, the
# list of those files, which the page's worker fetches. A plain static folder.
#   maker.sh OUT PAGE ENGINES DISKTOOL
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: maker.sh OUT PAGE ENGINES DISKTOOL" >&2; exit 2; }
out=$1 page=$2 engines=$3 disktool=$4
for file in index.html page.js worker.js disktool.js disktool.wasm; do
  [ -f "$page/$file" ] || { echo "maker: no $file in $page (ninja -C build-web maker_web)" >&2; exit 1; }
done
[ -f "$engines/release/engines.txt" ] || { echo "maker: no staged engines in $engines" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out/starter"
cp "$page"/{index.html,page.js,worker.js,disktool.js,disktool.wasm} "$out/"
cp -r "$engines" "$out/engines"
starter=$(mktemp -d)
trap 'rm -rf "$starter"' EXIT
"$disktool" new "$starter/disk" >/dev/null
cp -r "$starter/disk/music" "$starter/disk/licences" "$out/starter/"
(cd "$out" && find engines starter -type f | LC_ALL=C sort >kit.txt)
find "$out" -type d -exec chmod 755 {} +
find "$out" -type f -exec chmod 644 {} +
