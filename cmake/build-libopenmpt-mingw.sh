#!/usr/bin/env bash
# Builds libopenmpt for mingw-w64 (x86_64 and i686) from Debian's own source package, once,
# into a cache outside the clone: $KORVATH_MINGW_CACHE (default /var/cache/korvath-mingw)/<arch>.
# Only the library itself, static, without zlib, mpg123 or Vorbis (the disk needs none of them).
#   build-libopenmpt-mingw.sh [ARCH...]   (default: x86_64 i686)
set -euo pipefail
CACHE=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(x86_64 i686)
archs=()
missing() { # the wanted architectures not built yet, into archs
  archs=()
  for arch in "${wanted[@]}"; do
    [ -f "$CACHE/$arch/lib/libopenmpt.a" ] || archs+=("$arch")
  done
}
# All built: nothing to fetch or write, and no lock to take (the cache may be another user's).
missing
[ ${#archs[@]} -gt 0 ] || exit 0
# One build at a time per cache: two set-ups on one machine (two clones) would share the work
# folders. The second waits here, then finds the libraries built.
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
missing
[ ${#archs[@]} -gt 0 ] || exit 0
. "$(dirname "$0")/libopenmpt-source.sh"
libopenmpt_source "$CACHE/src"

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
    make -j2 >/dev/null
    # Installed beside the cache and moved into place whole: an interrupted build leaves no
    # half-installed prefix that a later run would take for done.
    make install DESTDIR="$work/stage" >/dev/null
  )
  rm -rf "$prefix"
  mv "$work/stage$prefix" "$prefix"
  rm -rf "$work"
done
