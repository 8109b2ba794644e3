#!/usr/bin/env bash
# Two set-ups on one machine build the cross-built libopenmpt caches at the same time: each cache
# is built once, by whichever came first, and both end well. Run on scratch caches
# (KORVATH_MINGW_CACHE, KORVATH_WEB_CACHE) with a stand-in for libopenmpt's source whose build
# takes a few seconds, so the two runs overlap without compiling libopenmpt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KORVATH_MINGW_CACHE=$work/mingw KORVATH_WEB_CACHE=$work/web
src=$KORVATH_MINGW_CACHE/src/libopenmpt-0.0
mkdir -p "$src"
# The stand-in: configure notes each run and writes a Makefile that takes two seconds to "build"
# the library into the work folder and installs it under DESTDIR and --prefix.
cat >"$src/configure" <<'STUB'
#!/bin/sh
prefix=
for arg; do case $arg in --prefix=*) prefix=${arg#--prefix=} ;; esac; done
echo "$prefix" >>"$(dirname "$0")/runs"
printf 'all:\n\tsleep 2\n\tmkdir -p lib\n\techo built >lib/libopenmpt.a\n' >Makefile
printf 'install:\n\tmkdir -p $(DESTDIR)%s/lib\n\tcp lib/libopenmpt.a $(DESTDIR)%s/lib/\n' \
  "$prefix" "$prefix" >>Makefile
STUB
chmod +x "$src/configure"

status=0
check() { # WHAT GOT WANT
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', want '$3'"; status=1; fi
}
for which in mingw web; do
  bash "$scripts/build-libopenmpt-$which.sh" >"$work/$which-1.log" 2>&1 &
  first=$!
  bash "$scripts/build-libopenmpt-$which.sh" >"$work/$which-2.log" 2>&1 &
  second=$!
  code1=0 code2=0
  wait $first || code1=$?
  wait $second || code2=$?
  check "$which: both set-ups end well" "$code1 $code2" "0 0"
  [ $code1 -eq 0 ] && [ $code2 -eq 0 ] || cat "$work/$which-1.log" "$work/$which-2.log"
done
check "each library built once" "$(sort "$src/runs" | tr '\n' ' ')" \
  "$KORVATH_MINGW_CACHE/i686 $KORVATH_MINGW_CACHE/x86_64 $KORVATH_WEB_CACHE/wasm32-oz-lto "
for lib in "$KORVATH_MINGW_CACHE/x86_64" "$KORVATH_MINGW_CACHE/i686" "$KORVATH_WEB_CACHE/wasm32-oz-lto"; do
  check "${lib#"$work"/} installed" "$(cat "$lib/lib/libopenmpt.a" 2>&1)" built
done
exit $status
