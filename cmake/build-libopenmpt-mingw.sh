#!/usr/bin/env bash
# Builds libopenmpt for mingw-w64 (x86_64 and i686) from Debian's own source package, once,
# into a cache outside the clone: $KORVATH_MINGW_CACHE (default /var/cache/korvath-mingw)/<arch>.
# Only the library itself, static, without zlib, mpg123 or Vorbis (the disk needs none of them).
#   build-libopenmpt-mingw.sh [ARCH...]   (default: x86_64 i686)
set -euo pipefail
CACHE=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(x86_64 i686)
# One build at a time per cache: two set-ups on one machine (two clones) would share the work
# folders. The second waits here, then finds the libraries built.
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
archs=()
for arch in "${wanted[@]}"; do
  [ -f "$CACHE/$arch/lib/libopenmpt.a" ] || archs+=("$arch")
done
[ ${#archs[@]} -gt 0 ] || exit 0 # all built: nothing to fetch or write
mkdir -p "$CACHE/src"
cd "$CACHE/src"
# The unpacked source: the first libopenmpt-*/ folder with a configure script. Fetched under the
# source folder's own lock, which the web build (cmake/build-libopenmpt-web.sh) takes too.
unpacked() {
  local found=(libopenmpt-*/configure)
  [ -f "${found[0]}" ] && echo "$CACHE/src/${found[0]%/configure}"
}
exec 8>"$CACHE/src/.lock"
flock 8
src=$(unpacked || true)
if [ -z "$src" ]; then
  apt-get source -q libopenmpt >/dev/null
  src=$(unpacked) || { echo "libopenmpt: apt-get source left no libopenmpt-*/configure" >&2; exit 1; }
fi
exec 8>&-

for arch in "${archs[@]}"; do
  prefix=$CACHE/$arch
  echo "libopenmpt: building for $arch-w64-mingw32 into $prefix (once)"
  work=$CACHE/build-$arch
  rm -rf "$work"
  mkdir -p "$work"
  (
    cd "$work"
    "$src/configure" -q --host=$arch-w64-mingw32 --prefix="$prefix" \
      CC=$arch-w64-mingw32-gcc-posix CXX=$arch-w64-mingw32-g++-posix \
      CXXFLAGS="-O2" CFLAGS="-O2" \
      --enable-static --disable-shared --disable-openmpt123 --disable-examples --disable-tests \
      --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
      --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
      --without-sdl2 --without-sndfile --without-flac
    nice -n 19 make -j2 >/dev/null
    # Installed beside the cache and moved into place whole: an interrupted build leaves no
    # half-installed prefix that a later run would take for done.
    make install DESTDIR="$work/stage" >/dev/null
  )
  rm -rf "$prefix"
  mv "$work/stage$prefix" "$prefix"
  rm -rf "$work"
done
