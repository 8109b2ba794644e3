#!/usr/bin/env bash
# Builds libopenmpt for the web (emscripten, wasm32) from Debian's own source package, once, into a
# cache outside the clone: $KORVATH_WEB_CACHE (default /var/cache/korvath-web). Only the library,
# static, every optional library off. The source is the one the Windows build fetched (apt-get source).
set -euo pipefail
CACHE=${KORVATH_WEB_CACHE:-/var/cache/korvath-web}
SRC_CACHE=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}/src
# Compiled for size, as bitcode for link-time optimisation (the sound thread's program links it
# with -Oz -flto). The folder is named after the flags, so a cache built with others is never
# taken for this one; cmake/web.cmake and scripts/setup.sh name the same folder.
flags="-Oz -flto"
prefix=$CACHE/wasm32-oz-lto
# Built: nothing to write, and no lock to take (the cache may be another user's).
[ -f "$prefix/lib/libopenmpt.a" ] && exit 0
# One build at a time per cache (two set-ups on one machine); the second waits, then finds it built.
mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
[ -f "$prefix/lib/libopenmpt.a" ] && exit 0
# emcc's optimizer needs acorn from Debian's node modules; emscripten 3.1.6's test programs fail
# under node >= 18's own fetch.
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch
# The source the Windows build fetches too (the same folder, under its own lock).
. "$(dirname "$0")/libopenmpt-source.sh"
libopenmpt_source "$SRC_CACHE"

echo "libopenmpt: building for wasm32 (emscripten) into $prefix (once)"
work=$CACHE/build
rm -rf "$work"
mkdir -p "$work"
(
  cd "$work"
  # No --host: its config.sub does not know wasm32-unknown-emscripten; emconfigure sets the tools.
  emconfigure "$src/configure" -q --prefix="$prefix" CXXFLAGS="$flags" CFLAGS="$flags" \
    --enable-static --disable-shared --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sdl2 --without-sndfile --without-flac >/dev/null
  emmake make -j2 >/dev/null
  emmake make install >/dev/null
)
rm -rf "$work"
