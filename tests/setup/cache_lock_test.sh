#!/usr/bin/env bash
# Two set-ups on one machine build the cross-built libopenmpt caches at the same time: each cache
# is built once, by whichever came first, and both end well. Run on scratch caches
# (KORVATH_MINGW_CACHE, KORVATH_WEB_CACHE) with a stand-in for libopenmpt's source whose build
# takes a few seconds, so the two runs overlap without compiling libopenmpt. Then a user who is
# not the caches' owner (nobody, when run as root; otherwise the caches made read-only) runs both
# scripts again: they find the libraries built and end well without writing anything.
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

# Another user: the caches are not theirs to write, so neither is the lock. The scripts are run
# from a copy in the work folder, which that user can read wherever the clone is.
mkdir -p "$work/cmake"
cp "$scripts"/build-libopenmpt-*.sh "$scripts/libopenmpt-source.sh" "$work/cmake/"
other_user() { # COMMAND...
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work"
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env "$@"
  else
    chmod -R a-w "$KORVATH_MINGW_CACHE" "$KORVATH_WEB_CACHE"
    "$@"
    local code=$?
    chmod -R u+w "$KORVATH_MINGW_CACHE" "$KORVATH_WEB_CACHE"
    return $code
  fi
}
for which in mingw web; do
  code=0
  other_user env KORVATH_MINGW_CACHE="$KORVATH_MINGW_CACHE" KORVATH_WEB_CACHE="$KORVATH_WEB_CACHE" \
    bash "$work/cmake/build-libopenmpt-$which.sh" >"$work/$which-other.log" 2>&1 || code=$?
  check "$which: a user who cannot write the cache finds it built" "$code" 0
  [ $code -eq 0 ] || cat "$work/$which-other.log"
done
exit $status
