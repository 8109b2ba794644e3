#!/usr/bin/env bash
# Builds the art libraries disktool's web build needs (zlib, libpng, libimagequant) for wasm32
# with emscripten from Debian's own source packages, once, into the web cache:
# $KORVATH_WEB_CACHE (default /var/cache/korvath-web)/wasm32-art-o2/{include,lib}. Static
# libraries only, compiled file by file with emcc (no configure: their scripts do not know
# wasm32, and emscripten's ports would download). The sources are fetched with apt-get source
# into the source folder the libopenmpt caches share.
set -euo pipefail
CACHE=${KORVATH_WEB_CACHE:-/var/cache/korvath-web}
SRC_CACHE=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}/src
# -O2, not -Oz: the quantizer's loops are most of a conversion's time. The folder is named after
# the flags, so a cache built with others is never taken for this one (cmake/web.cmake names it).
flags="-O2 -w"
prefix=$CACHE/wasm32-art-o2
# One build at a time per cache; the second waits, then finds it built. A lock of its own, so
# libopenmpt's build and this one do not wait for each other.
[ -f "$prefix/lib/libimagequant.a" ] && exit 0 # built: no lock needed (nor the right to take it)
mkdir -p "$CACHE"
exec 9>"$CACHE/.art.lock"
flock 9
[ -f "$prefix/lib/libimagequant.a" ] && exit 0
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
mkdir -p "$SRC_CACHE"
cd "$SRC_CACHE"

# The unpacked folder of source package $1 holding file $2 (zlib-1.2.13.dfsg/zlib.h, ...),
# fetched under the source folder's lock when missing.
fetch() {
  local package=$1 file=$2 found
  found=$(ls -d */"$file" 2>/dev/null | grep -E "^$3" | head -n 1 || true)
  if [ -z "$found" ]; then
    exec 8>"$SRC_CACHE/.lock"
    flock 8
    found=$(ls -d */"$file" 2>/dev/null | grep -E "^$3" | head -n 1 || true)
    if [ -z "$found" ]; then
      # The newest version the mirror still holds (a security update's source may be gone).
      for version in "" $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
        apt-get source -q "$package${version:+=$version}" >/dev/null 2>&1 && break
      done
      found=$(ls -d */"$file" 2>/dev/null | grep -E "^$3" | head -n 1 || true)
    fi
    exec 8>&-
  fi
  [ -n "$found" ] || { echo "art-web: apt-get source $package left no */$file" >&2; exit 1; }
  echo "$SRC_CACHE/${found%/"$file"}"
}
zlib=$(fetch zlib zlib.h 'zlib-')
png=$(fetch libpng1.6 png.h 'libpng1\.6-')
liq=$(fetch libimagequant libimagequant.h 'libimagequant-')

echo "art-web: building zlib, libpng and libimagequant for wasm32 into $prefix (once)"
work=$CACHE/build-art
rm -rf "$work"
mkdir -p "$prefix/include" "$prefix/lib"
# build NAME SRC_DIR FLAGS FILE...: lib$NAME.a from the C files.
build() {
  local name=$1 dir=$2 extra=$3 objects=()
  mkdir -p "$work/$name"
  shift 3
  for c in "$@"; do
    emcc $flags $extra -c "$dir/$c" -o "$work/$name/${c%.c}.o"
    objects+=("$work/$name/${c%.c}.o")
  done
  emar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}
# The libraries' own licence texts, for whatever ships them.
cp "$zlib/debian/copyright" "$prefix/zlib.copyright"
cp "$png/debian/copyright" "$prefix/libpng.copyright"
cp "$liq/debian/copyright" "$prefix/libimagequant.copyright"
build z "$zlib" "-DHAVE_UNISTD_H -DHAVE_STDARG_H" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
  infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
# libpng's configuration as its release ships it; no processor-specific code on wasm32.
cp "$png/scripts/pnglibconf.h.prebuilt" "$prefix/include/pnglibconf.h"
cp "$png/png.h" "$png/pngconf.h" "$prefix/include/"
build png16 "$png" "-I$prefix/include -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 \
  -DPNG_POWERPC_VSX_OPT=0 -DPNG_MIPS_MSA_OPT=0" png.c pngerror.c pngget.c pngmem.c pngpread.c \
  pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c \
  pngwutil.c
ln -sf libpng16.a "$prefix/lib/libpng.a"
# libimagequant 2.x: plain C99 (its OpenMP and SSE paths off). Last: its library marks the cache built.
build imagequant "$liq" "-std=c99" libimagequant.c blur.c kmeans.c mediancut.c mempool.c \
  nearest.c pam.c
cp "$liq/libimagequant.h" "$prefix/include/"
rm -rf "$work"
