#!/usr/bin/env bash
# The downloads as their audience meets them. scripts/release.sh runs twice (into two folders
# outside the clone) and gives the same bytes, which SHA256SUMS confirms; each archive, unpacked
# into an empty folder outside the clone and started from another folder with only DISPLAY and
# PATH in its environment, plays: the Linux program under Xvfb through a link (song 1's picture,
# a ring click picks song 4), and it needs no library outside an allow-list; the Windows x64
# program under Wine (its window, a ring click); the web folder in headless Chromium (the page
# test). Every song is named in README.txt and every module's licence is in LICENSES/. Then the
# desktop install: `cmake --install` and the archive's install.sh into temporary prefixes, the
# menu entry validated, the launcher starting the disk, and uninstalling leaving the prefix as
# it was. Expects the test command's builds (BUILD_DIR, build-win64, build-win32, build-web).
# The last line counts the steps: "N passed, N failed".
#   release_test.sh [WORK_DIR]   (a temporary folder by default; kept when given)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
host=${BUILD_DIR:-build}
disktool=$root/$host/tools/disktool/disktool
description=$root/content/disk.txt
work=${1:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(realpath "$work")

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "== release: ok: $1"; }
fail() { failed=$((failed + 1)); echo "== release: FAILED: $1" >&2; }
finish() {
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
}
# step WHAT COMMAND...: runs COMMAND with its output in a log, which is shown when it fails.
step() {
  local what=$1 log
  shift
  log=$work/step-$((passed + failed)).log
  if "$@" >"$log" 2>&1; then pass "$what"; else
    tail -n 30 "$log" >&2
    fail "$what (log: $log)"
  fi
}

# 1. Two runs, the same bytes.
if ! bash scripts/release.sh --out "$work/dist" >"$work/release-1.log" 2>&1; then
  tail -n 30 "$work/release-1.log" >&2
  fail "scripts/release.sh (log: $work/release-1.log)"
  finish
fi
pass "scripts/release.sh made $(ls "$work/dist" | wc -l) files"
same_bytes() {
  bash scripts/release.sh --out "$work/dist-2" >"$work/release-2.log" 2>&1 || return 1
  diff <(cd "$work/dist" && ls) <(cd "$work/dist-2" && ls) || return 1
  for f in "$work"/dist/*; do cmp "$f" "$work/dist-2/$(basename "$f")" || return 1; done
  (cd "$work/dist-2" && sha256sum -c SHA256SUMS)
}
step "a second run gives byte-identical archives, and sha256sum -c SHA256SUMS passes" same_bytes

archive() { # SUFFIX: the archive's path
  local found=("$work"/dist/*-"$1")
  echo "${found[0]}"
}
# unpack SUFFIX: into an empty folder of its own; prints the archive's one top folder.
unpack() {
  local file dir
  file=$(archive "$1")
  dir=$work/unpacked-$1
  rm -rf "$dir" && mkdir -p "$dir"
  case $file in
    *.tar.gz) tar -xzf "$file" -C "$dir" ;;
    *.zip) unzip -q "$file" -d "$dir" ;;
  esac
  [ "$(ls "$dir" | wc -l)" -eq 1 ] || return 1
  echo "$dir/$(ls "$dir")"
}
linux=$(unpack linux-x86_64.tar.gz) || linux=""
win64=$(unpack windows-x64.zip) || win64=""
win32=$(unpack windows-x86.zip) || win32=""
web=$(unpack web.zip) || web=""
for dir in "$linux" "$win64" "$win32" "$web"; do
  [ -n "$dir" ] || { fail "an archive does not unpack into one folder"; finish; }
done

# 2. What each archive holds: the songs, README.txt naming every one, a licence for each module.
"$disktool" disk "$description" >"$work/disk.json"
for dir in "$linux" "$win64" "$win32" "$web"; do
  step "$(basename "$dir"): every song, README.txt names them, LICENSES/ has each module's licence" \
    python3 tests/release/contents.py "$dir" "$work/disk.json"
done

# 3. Linux: the libraries it needs, and the disk played through a link from another folder.
allowed() {
  local line name path sdl
  sdl=$(ldd "$(ldconfig -p | sed -n 's/.*libSDL2-2.0.so.0 (libc6,x86-64) => //p' | head -n 1)" |
    awk '{print $1}')
  ldd "$linux/korvath" | tee "$work/ldd.txt" | while read -r line; do
    name=${line%% *}
    path=$(sed -n 's/.*=> \([^ ]*\) .*/\1/p' <<<"$line")
    [[ $line == *"not found"* ]] && { echo "not found: $line"; return 1; }
    case $name in
      linux-vdso.so.1 | /lib64/ld-linux-x86-64.so.2 | libc.so.6 | libm.so.6 | libstdc++.so.6 | \
        libgcc_s.so.1 | libpthread.so.0 | libdl.so.2 | librt.so.1 | libSDL2-2.0.so.0) continue ;;
    esac
    [[ $path == "$linux/lib/"* ]] && continue
    grep -qxF "$name" <<<"$sdl" && continue
    echo "not allowed: $line"
    return 1
  done || return 1
  grep -q "libopenmpt.so.0 => $linux/lib/libopenmpt.so.0" "$work/ldd.txt"
}
step "Linux: ldd lists only glibc, libstdc++, libgcc, SDL2's own and the carried libraries" allowed
mkdir -p "$work/elsewhere"
ln -sf "$linux/korvath" "$work/elsewhere/play"
mkdir -p "$work/pictures"
"$disktool" extract "$linux/korvath" "$work/pictures" >/dev/null
step "Linux: started through a link from another folder, it shows song 1 and a ring click picks song 4" \
  bash tests/content/disk_e2e.sh "$linux" "$work/pictures" "$work/e2e-linux" "$disktool" \
  "$description" "$work/elsewhere/play"

# 4. Windows x64 under Wine: its window and a ring click, started from another folder.
step "Windows x64 under Wine: its window shows song 1 and a ring click picks song 4" \
  bash tests/release/wine_click.sh "$win64" "$work/pictures" "$work/e2e-wine" \
  "$("$disktool" disk "$description" --title)"

# 5. The web folder, served as a static host serves it, passes the page test (with the build's
# second page, whose songs are named with '#' and '%', as scripts/web.sh --test gives it).
web_test() {
  "$disktool" assemble tests/web/named_disk.txt --engine build-web/engine --out build-web/named \
    --platform web --pictures content/pictures &&
    python3 tests/web/page_test.py "$web" "$disktool" "$work/pictures" "$work/e2e-web" \
      "$root/build-web/named"
}
step "web: the unpacked folder passes the page test in headless Chromium" web_test

# 6. The desktop install, from the build and from the Linux archive, into temporary prefixes
# that already hold something; uninstalling leaves each as it was.
snapshot() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
installed_ok() { # PREFIX
  desktop-file-validate "$1/share/applications/korvath.desktop" || return 1
  grep -qx 'Name=Tlorin Lights' "$1/share/applications/korvath.desktop" || return 1
  for size in 16 32 48 64 128 256; do
    [ -s "$1/share/icons/hicolor/${size}x$size/apps/korvath.png" ] || { echo "no $size icon"; return 1; }
  done
  [ -x "$1/bin/korvath" ] || return 1
  PATH=$1/bin:/usr/bin:/bin bash tests/content/disk_e2e.sh "$1/share/korvath" "$work/pictures" \
    "$work/e2e-install" "$disktool" "$description" "$1/bin/korvath"
}
cmake_install() {
  local prefix=$work/prefix-cmake
  rm -rf "$prefix" && mkdir -p "$prefix/bin" "$prefix/share/applications"
  echo before >"$prefix/bin/other"
  snapshot "$prefix" >"$work/cmake-before.txt"
  cmake --install "$host" --prefix "$prefix" || return 1
  installed_ok "$prefix" || return 1
  ninja -C "$host" uninstall || return 1
  snapshot "$prefix" >"$work/cmake-after.txt"
  diff "$work/cmake-before.txt" "$work/cmake-after.txt"
}
step "cmake --install: menu entry valid, icons, the launcher plays the disk; uninstall restores the prefix" \
  cmake_install
archive_install() {
  local prefix=$work/prefix-local
  rm -rf "$prefix" && mkdir -p "$prefix/share"
  echo before >"$prefix/share/other"
  snapshot "$prefix" >"$work/local-before.txt"
  (cd "$work/elsewhere" && env -i PATH="$PATH" HOME="$work/home" bash "$linux/install.sh" --prefix "$prefix") ||
    return 1
  installed_ok "$prefix" || return 1
  env -i PATH="$PATH" bash "$prefix/share/korvath/uninstall.sh" || return 1
  snapshot "$prefix" >"$work/local-after.txt"
  diff "$work/local-before.txt" "$work/local-after.txt"
}
step "the Linux archive's install.sh: the same, and its uninstall.sh restores the prefix" archive_install
finish
