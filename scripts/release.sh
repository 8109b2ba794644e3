#!/usr/bin/env bash
# Makes what the disk's audience downloads, and the maker's kit, into dist/ (or --out DIR):
#   NAME-VERSION-linux-x86_64.tar.gz   the program (libopenmpt and what it needs in lib/, found
#                                      through the program's run path), the songs, install.sh
#   NAME-VERSION-windows-x64.zip       korvath.exe (the mingw-w64 run-time linked in), the songs
#   NAME-VERSION-windows-x86.zip       the same, 32-bit
#   NAME-VERSION-web.zip               the page's static folder
#   korvath-VERSION-source.tar.gz      the engine's source (git archive of the last commit)
#   korvath-maker-VERSION-linux-x86_64.tar.gz   the maker's kit: disktool, the four engines, the
#                                      starter's modules, the maker's page (maker/), README.txt
#                                      and LICENSES/
#   korvath-maker-VERSION-web.zip      the maker's page: disktool in a web page, with the four
#                                      engines and the starter's modules (scripts/maker.sh)
#   SHA256SUMS
# each download with README.txt and LICENSES/. NAME is the disk's title folded to a file name,
# VERSION the project's (with -dirty when the tree has uncommitted changes, whose diff then goes
# into the source archive). It builds the four engines (build/, build-win64/, build-win32/,
# build-web/: the test command's builds, configured here only when missing; only what is out of
# date is built), stages them (scripts/engines.sh) and hands the disk to `disktool release`,
# which is what the kit runs: the same description gives the same downloads both ways. The same
# commit gives the same bytes: every time is the last commit's (SOURCE_DATE_EPOCH), entries are
# sorted, owners and modes fixed, the programs stripped of what names the machine.
#   bash scripts/release.sh [--disk FILE] [--out DIR]
# FILE and DIR are taken from the folder it is called in. BUILD_DIR names the Linux build
# (relative to the clone, or absolute). Needs the set-up's run, windows and web profiles.
set -euo pipefail
disk="" out=""
while [ $# -gt 0 ]; do
  case $1 in
    --disk) [ $# -ge 2 ] || { echo "release: --disk needs a file" >&2; exit 2; }; disk=$2; shift ;;
    --out) [ $# -ge 2 ] || { echo "release: --out needs a folder" >&2; exit 2; }; out=$2; shift ;;
    *) echo "release: unknown argument $1 (--disk FILE, --out DIR)" >&2; exit 2 ;;
  esac
  shift
done
# The caller's paths, before leaving the caller's folder.
root=$(cd "$(dirname "$0")/.." && pwd)
disk=$(realpath -m -- "${disk:-$root/content/disk.txt}")
out=$(realpath -m -- "${out:-$root/dist}")
cd "$root"
[ -f "$disk" ] || { echo "release: no disk description at $disk" >&2; exit 1; }
case ${BUILD_DIR:-build} in /*) host=$BUILD_DIR ;; *) host=$root/${BUILD_DIR:-build} ;; esac
. scripts/carried.sh
step() { echo "== release: $*"; }

version=$(sed -n 's/^project(korvath VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -n "$(git status --porcelain)" ]; then
  version=$version-dirty
  echo "release: the tree has uncommitted changes: the version is $version" >&2
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

step "the engines"
if [ ! -f "$host/CMakeCache.txt" ]; then # as scripts/build.sh configures it, without the tests
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
fi
ninja -C "$host" korvath disktool
disktool=$host/tools/disktool/disktool
bash cmake/build-libopenmpt-mingw.sh # no-ops once built
for target in x86_64:build-win64 i686:build-win32; do
  arch=${target%%:*} dir=${target#*:}
  if [ ! -f "$dir/CMakeCache.txt" ]; then # as scripts/test_windows.sh configures it
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
      -DKORVATH_PLATFORM=win32 -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" >/dev/null
  fi
  ninja -C "$dir" korvath_exe
done
bash cmake/build-libopenmpt-web.sh
bash cmake/build-art-web.sh
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
# As scripts/web.sh configures it, every time: the maker's page is built once its libraries are.
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVATH_WERROR=ON \
  -DKORVATH_PLATFORM=web >/dev/null
ninja -C build-web engine_web maker_web

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step "the engines staged"
BUILD_DIR=$host bash scripts/engines.sh "$work/engines" "$version" "$SOURCE_DATE_EPOCH"

step "the downloads of $disk"
mkdir -p "$out"
"$disktool" release "$disk" --out "$out" --engines "$work/engines"

step "the maker's page"
maker_name=korvath-maker-$version-web
bash scripts/maker.sh "$work/maker/$maker_name" build-web/maker-page "$work/engines" "$disktool"
# Sorted, every time the last commit's, no extra fields: the same bytes every time.
python3 - "$work/maker" "$maker_name" "$out/$maker_name.zip" "$SOURCE_DATE_EPOCH" <<'PY'
import os, sys, time, zipfile
root, top, out, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]
names = []
for folder, _, files in os.walk(os.path.join(root, top)):
    names += [os.path.relpath(os.path.join(folder, f), root) for f in files]
with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name in sorted(names):
        info = zipfile.ZipInfo(name, stamp)
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(root, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
os.replace(out + ".part", out)
PY
echo "release: $out/$maker_name.zip ($(stat -c %s "$out/$maker_name.zip") bytes)"

step "the maker's kit"
kit_name=korvath-maker-$version-linux-x86_64
kit=$work/kit/$kit_name
mkdir -p "$kit/LICENSES" "$kit/starter/music" "$kit/starter/licences"
strip --strip-all --remove-section=.note.gnu.build-id -o "$kit/disktool" "$disktool"
cp -r "$work/engines" "$kit/engines"
# The maker's page, its engines/ and starter/ the kit's own (links: the same files).
mkdir -p "$kit/maker"
cp "$work/maker/$maker_name/"{index.html,page.js,worker.js,service-worker.js,disktool.js,disktool.wasm,kit.txt} \
  "$kit/maker/"
cp -r "$work/maker/$maker_name/LICENSES" "$kit/maker/LICENSES"
ln -s ../engines "$kit/maker/engines"
ln -s ../starter "$kit/maker/starter"
# What disktool needs beyond glibc, libstdc++ and SDL2 (which the Linux download needs too).
pieces=$work/kit-pieces.txt
libopenmpt_piece "$kit/LICENSES" "lib/libopenmpt.so.0, from Debian's libopenmpt0 \
$(debian_version libopenmpt0)" >"$pieces"
carry_libraries "$kit/lib" "$kit/LICENSES" "$pieces" libgomp.so.1 libimagequant.so.0 \
  libmpg123.so.0 libogg.so.0 libopenmpt.so.0 libpng16.so.16 libvorbis.so.0 libvorbisfile.so.3 \
  libz.so.1
# The starter's placeholder songs (disktool new copies them into a new disk) and their licences.
"$disktool" new "$work/starter" >/dev/null
cp "$work/starter/music/"* "$kit/starter/music/"
cp "$work/starter/licences/"* "$kit/starter/licences/"
sed "s/@VERSION@/$version/g" docs/kit.txt >"$kit/README.txt"
cp LICENSE "$kit/LICENSES/korvath.txt"
for text in GPL-3 LGPL-2.1; do cp "/usr/share/common-licenses/$text" "$kit/LICENSES/$text.txt"; done
{
  echo "The licences of everything in the maker's kit"
  echo
  echo "korvath (disktool and the engines), GPL-3.0-or-later: korvath.txt"
  echo "  (built from commit $(git rev-parse HEAD); its source is"
  echo "  engines/release/korvath-$version-source.tar.gz)"
  sed 's/ *| */|/g' "$pieces" | while IFS='|' read -r file what from; do
    echo "$what: $file"
    echo "  ($from)"
  done
  echo "The engines' own licences, which every download carries: engines/release/licences/"
  echo "The starter's songs (starter/music/, from Debian's game packages): starter/licences/"
  echo "The full texts of the licences the files above name: GPL-3.txt, LGPL-2.1.txt"
} >"$kit/LICENSES/README.txt"
# Fixed modes and order, every time the last commit's, owners 0: the same bytes every time.
find "$kit" -type d -exec chmod 755 {} +
find "$kit" -type f -exec chmod 644 {} +
chmod 755 "$kit/disktool" "$kit/engines/linux-x86_64/korvath" "$kit/engines/release/install.sh"
tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  -C "$work/kit" -cf - "$kit_name" | gzip -n -9 >"$out/$kit_name.tar.gz"
echo "release: $out/$kit_name.tar.gz ($(stat -c %s "$out/$kit_name.tar.gz") bytes)"
# SHA256SUMS: disktool's lines for the downloads and the source, and the kit's.
(cd "$out" && sha256sum -- "$kit_name.tar.gz" "$maker_name.zip") | cat "$out/SHA256SUMS" - | LC_ALL=C sort -k 2 \
  >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$out/SHA256SUMS"
step "done: $out"
cat "$out/SHA256SUMS"
