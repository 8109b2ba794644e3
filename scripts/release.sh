#!/usr/bin/env bash
# Makes what the disk's audience downloads, into dist/ (or --out DIR):
#   NAME-VERSION-linux-x86_64.tar.gz   the program (libopenmpt and what it needs in lib/, found
#                                      through the program's run path), the songs, install.sh
#   NAME-VERSION-windows-x64.zip       korvath.exe (the mingw-w64 run-time linked in), the songs
#   NAME-VERSION-windows-x86.zip       the same, 32-bit
#   NAME-VERSION-web.zip               the page's static folder
#   korvath-VERSION-source.tar.gz      the engine's source (git archive of the last commit)
#   SHA256SUMS
# each with README.txt and LICENSES/. NAME is the disk's title folded to a file name, VERSION the
# project's. The same commit gives the same bytes: times are the last commit's
# (SOURCE_DATE_EPOCH), entries sorted, owners and modes fixed, the programs stripped of what
# names the machine that built them.
#   bash scripts/release.sh [--disk FILE] [--out DIR]
# The builds are the test command's (build/, build-win64/, build-win32/, build-web/), configured
# here only when missing and told the disk's description (KORVATH_DISK); only what is out of date
# is built again. Needs the set-up's run, windows and web profiles (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
disk=$root/content/disk.txt
out=$root/dist
while [ $# -gt 0 ]; do
  case $1 in
    --disk) [ $# -ge 2 ] || { echo "release: --disk needs a file" >&2; exit 2; }; disk=$2; shift ;;
    --out) [ $# -ge 2 ] || { echo "release: --out needs a folder" >&2; exit 2; }; out=$2; shift ;;
    *) echo "release: unknown argument $1 (--disk FILE, --out DIR)" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$disk" ] || { echo "release: no disk description at $disk" >&2; exit 1; }
disk=$(realpath "$disk")
host=${BUILD_DIR:-build}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
commit=$(git rev-parse HEAD)
version=$(sed -n 's/^project(korvath VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
step() { echo "== release: $*"; }

# use_disk DIR: points the build in DIR at the disk's description when it names another.
use_disk() {
  if [ "$(sed -n 's/^KORVATH_DISK:[A-Z]*=//p' "$1/CMakeCache.txt")" != "$disk" ]; then
    cmake -B "$1" -DKORVATH_DISK="$disk" >/dev/null
  fi
}

step "the builds, for $disk"
if [ ! -f "$host/CMakeCache.txt" ]; then # as scripts/build.sh configures it, without the tests
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null
fi
use_disk "$host"
ninja -C "$host" disk disktool
if ninja -C "$host" -t targets all | grep -q '^icons:'; then ninja -C "$host" icons; fi
disktool=$root/$host/tools/disktool/disktool
bash cmake/build-libopenmpt-mingw.sh # no-ops once built
for target in x86_64:build-win64 i686:build-win32; do
  arch=${target%%:*} dir=${target#*:}
  if [ ! -f "$dir/CMakeCache.txt" ]; then # as scripts/test_windows.sh configures it
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
      -DKORVATH_PLATFORM=win32 -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" >/dev/null
  fi
  ninja -C "$dir" korvath_exe
  "$disktool" assemble "$disk" --engine "$dir/player/korvath.exe" --out "$dir/disk" \
    --platform windows
done
bash cmake/build-libopenmpt-web.sh
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
if [ ! -f build-web/CMakeCache.txt ]; then # as scripts/web.sh configures it
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVATH_WERROR=ON \
    -DKORVATH_PLATFORM=web >/dev/null
fi
ninja -C build-web engine_web
"$disktool" assemble "$disk" --engine build-web/engine --out build-web/disk --platform web

step "the archives"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$disktool" disk "$disk" >"$work/disk.json"
# NAME: the title in lower case, letters and digits kept (accents dropped), the rest as '-'.
name=$(python3 -c '
import sys, unicodedata, re
t = unicodedata.normalize("NFKD", sys.argv[1]).encode("ascii", "ignore").decode().lower()
print(re.sub(r"[^a-z0-9]+", "-", t).strip("-") or "disk")' "$("$disktool" disk "$disk" --title)")
base=$name-$version
mkdir -p "$out"
rm -f "$out/$base"-*.tar.gz "$out/$base"-*.zip "$out/SHA256SUMS"

# The archive the Linux program carries, its entries in name order, packed again after each
# stripped program (strip drops what follows the program in its file).
"$disktool" extract "$host/disk/korvath" "$work/entries" >/dev/null
mapfile -t entries < <(find "$work/entries" -type f | LC_ALL=C sort)
# program SOURCE STRIP OUT: SOURCE without symbols, debugging information and build ID (a hash
# that covers the debugging information, and so the folder it was built in), the archive after it.
program() {
  "$2" --strip-all --remove-section=.note.gnu.build-id -o "$3" "$1"
  "$disktool" pack "$3" "${entries[@]}" >/dev/null
}
songs() { # DISK_DIR OUT: the song modules the description names
  python3 -c 'import json, sys; [print(r["module"]) for r in json.load(open(sys.argv[1]))["songs"]]' \
    "$work/disk.json" | while IFS= read -r m; do cp "$1/$m" "$2/$m"; done
}
release() { # PLATFORM PAYLOAD ARCHIVE
  python3 scripts/release.py "$1" "$2" "$work/disk.json" "$out/$3" --name "$name" \
    --version "$version" --epoch "$SOURCE_DATE_EPOCH" --commit "$commit"
  echo "release: $out/$3 ($(stat -c %s "$out/$3") bytes)"
}

# Linux: libopenmpt is Debian's shared library, carried in lib/ with the libraries it needs
# that a desktop may lack; the program finds them through its run path, $ORIGIN/lib.
linux=$work/linux
mkdir -p "$linux/lib" "$linux/icons"
program "$host/player/korvath" strip "$linux/korvath"
songs "$host/disk" "$linux"
for lib in libopenmpt.so.0 libmpg123.so.0 libvorbisfile.so.3 libvorbis.so.0 libogg.so.0 libz.so.1; do
  cp -L "/usr/lib/x86_64-linux-gnu/$lib" "$linux/lib/$lib"
  chmod 644 "$linux/lib/$lib"
done
cp "$host"/icons/korvath-*.png "$linux/icons/" 2>/dev/null || true
python3 - "$linux/install.sh" "$("$disktool" disk "$disk" --title)" <<'EOF'
import shlex, sys
text = open("scripts/install_desktop.sh").read()
line = "title='' # the disk's title, written in by scripts/release.sh"
assert line in text
open(sys.argv[1], "w").write(text.replace(line, "title=" + shlex.quote(sys.argv[2]), 1))
EOF
chmod 755 "$linux/install.sh"
release linux "$linux" "$base-linux-x86_64.tar.gz"

for target in x64:build-win64:x86_64 x86:build-win32:i686; do
  IFS=: read -r kind dir arch <<<"$target"
  win=$work/windows-$kind
  mkdir -p "$win"
  program "$dir/player/korvath.exe" "$arch-w64-mingw32-strip" "$win/korvath.exe"
  songs "$dir/disk" "$win"
  release "windows-$kind" "$win" "$base-windows-$kind.zip"
done

web=$work/web
cp -r build-web/disk "$web"
rm -rf "$web/.archive"
release web "$web" "$base-web.zip"

git archive --format=tar --prefix="korvath-$version-source/" HEAD | gzip -n -9 \
  >"$out/korvath-$version-source.tar.gz"
(cd "$out" && sha256sum -- "$base"-* "korvath-$version-source.tar.gz" >SHA256SUMS)
step "done: $out"
cat "$out/SHA256SUMS"
