#!/usr/bin/env bash
# Stages the four prebuilt engines as `disktool release` and the maker's kit take them, into
# DIR (made anew), from the builds scripts/release.sh made:
#   linux-x86_64/korvath     build/player/korvath, stripped, with lib/: libopenmpt and what it
#                            needs (Debian's files, found through the program's $ORIGIN/lib)
#   windows-x64/korvath.exe  build-win64/player/korvath.exe, stripped
#   windows-x86/korvath.exe  build-win32/player/korvath.exe, stripped
#   web/                     build-web/engine/ as it is (the page, korvath.js, korvath.wasm, ...)
#   release/                 engines.txt (version, commit, epoch, source), the engine's source
#                            korvath-VERSION-source.tar.gz, install.sh (scripts/install_desktop.sh),
#                            pieces-PLATFORM.txt and licences/: each platform's licence texts and
#                            what LICENSES/README.txt says of them, with the Debian versions of the
#                            carried libraries and of libopenmpt's source
# Every download of a platform starts with its engine byte for byte: stripped of symbols,
# debugging information and build ID (which name the machine and folder it was built in).
#   engines.sh DIR VERSION EPOCH
# VERSION ends in -dirty when the tree has uncommitted changes; the source archive then carries
# them as korvath-VERSION-source/uncommitted.diff. The build folders: BUILD_DIR (build),
# WIN64_DIR (build-win64), WIN32_DIR (build-win32), WEB_DIR (build-web), each relative to the
# clone or absolute; the libopenmpt source the caches were built from: KORVATH_MINGW_CACHE.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: engines.sh DIR VERSION EPOCH" >&2; exit 2; }
out=$(realpath -m "$1") version=$2 epoch=$3
# mingw-w64's strip writes the time into the program's PE header: this one, not the clock's.
export SOURCE_DATE_EPOCH=$epoch
cd "$(dirname "$0")/.."
root=$PWD
. scripts/carried.sh
absolute() { case $1 in /*) echo "$1" ;; *) echo "$root/$1" ;; esac; }
host=$(absolute "${BUILD_DIR:-build}")
win64=$(absolute "${WIN64_DIR:-build-win64}")
win32=$(absolute "${WIN32_DIR:-build-win32}")
web=$(absolute "${WEB_DIR:-build-web}")
fail() { echo "engines: $*" >&2; exit 1; }

# The Debian version of libopenmpt's source package the cross-built caches were made from: both
# build the source the Windows cache fetched into its src/ (cmake/build-libopenmpt-*.sh).
source_version() {
  local src=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}/src dsc
  dsc=$(ls "$src"/libopenmpt_*.dsc 2>/dev/null | head -n 1)
  [ -n "$dsc" ] || fail "no libopenmpt_*.dsc in $src: which source built the caches is unknown"
  sed -n 's/^Version: //p' "$dsc" | head -n 1
}

rm -rf "$out"
mkdir -p "$out"/{linux-x86_64,windows-x64,windows-x86,release/licences}
release=$out/release licences=$out/release/licences
for program in "$host/player/korvath" "$win64/player/korvath.exe" "$win32/player/korvath.exe"; do
  [ -f "$program" ] || fail "no engine at $program"
done
[ -f "$web/engine/index.html" ] || fail "no web engine in $web/engine"

strip --strip-all --remove-section=.note.gnu.build-id -o "$out/linux-x86_64/korvath" \
  "$host/player/korvath"
x86_64-w64-mingw32-strip --strip-all -o "$out/windows-x64/korvath.exe" "$win64/player/korvath.exe"
i686-w64-mingw32-strip --strip-all -o "$out/windows-x86/korvath.exe" "$win32/player/korvath.exe"
cp -r "$web/engine" "$out/web"
chmod -R u+rwX,go+rX,go-w "$out/web"

# The licences: korvath's and the full texts every platform may need.
cp LICENSE "$licences/korvath.txt"
for text in GPL-3 GPL-2 LGPL-2.1; do cp "/usr/share/common-licenses/$text" "$licences/$text.txt"; done
openmpt=$(debian_version libopenmpt0)
openmpt_source=$(source_version)

pieces=$release/pieces-linux-x86_64.txt
libopenmpt_piece "$licences" "lib/libopenmpt.so.0, from Debian's libopenmpt0 $openmpt" >"$pieces"
carry_libraries "$out/linux-x86_64/lib" "$licences" "$pieces" libmpg123.so.0 libogg.so.0 \
  libopenmpt.so.0 libvorbis.so.0 libvorbisfile.so.3 libz.so.1

for kind in x64 x86; do
  pieces=$release/pieces-windows-$kind.txt
  libopenmpt_piece "$licences" "linked in, built from Debian's source package libopenmpt \
$openmpt_source" >"$pieces"
  from=$(copyright_of mingw-w64-common "$licences" mingw-w64-runtime.txt)
  echo "mingw-w64-runtime.txt | the mingw-w64 run-time, linked in (CRT, winpthreads): ZPL-2.1, \
public domain, MIT; Debian's mingw-w64-common $(debian_version mingw-w64-common) | $from" >>"$pieces"
  from=$(copyright_of gcc-mingw-w64-base "$licences" gcc-runtime.txt)
  echo "gcc-runtime.txt | GCC's libgcc and libstdc++, linked in: GPL-3 with the GCC Runtime \
Library Exception; Debian's gcc-mingw-w64-base $(debian_version gcc-mingw-w64-base) | $from" \
    >>"$pieces"
done

pieces=$release/pieces-web.txt
libopenmpt_piece "$licences" "compiled in, built from Debian's source package libopenmpt \
$openmpt_source" >"$pieces"
from=$(copyright_of emscripten "$licences" emscripten.txt)
echo "emscripten.txt | emscripten's run-time, compiled in (musl libc, libc++, libc++abi, \
compiler-rt, the JavaScript glue): MIT and University of Illinois/NCSA; Debian's emscripten \
$(debian_version emscripten) | $from" >>"$pieces"

cp scripts/install_desktop.sh "$release/install.sh"

# The engine's source: the last commit, and what is not committed yet as a diff beside it.
archive=korvath-$version-source.tar.gz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
add=()
if [[ $version == *-dirty ]]; then
  { git diff --binary HEAD
    git ls-files --others --exclude-standard -z | while IFS= read -r -d '' f; do
      git diff --binary --no-index /dev/null "$f" || true
    done; } >"$work/uncommitted.diff"
  add=(--add-file="$work/uncommitted.diff")
fi
git archive --format=tar --prefix="korvath-$version-source/" "${add[@]}" HEAD |
  gzip -n -9 >"$release/$archive"

cat >"$release/engines.txt" <<EOF
# What these engines are, for disktool release (written by scripts/engines.sh).
version $version
commit $(git rev-parse HEAD)
epoch $epoch
source $archive
EOF
echo "engines: staged in $out"
