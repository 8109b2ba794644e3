#!/usr/bin/env bash
# The downloads and the maker's kit as their audience meets them. scripts/release.sh runs twice
# (into two folders outside the clone; the second from another folder, with --disk and --out
# relative to it and BUILD_DIR absolute) and gives the same bytes, which SHA256SUMS confirms;
# every program is its engine (the kit's engines/) byte for byte with the archive after it; each
# archive, unpacked into an empty folder outside the clone and started from another folder with
# only DISPLAY and PATH in its environment, plays: the Linux program under Xvfb through a link
# (song 1's picture, a ring click picks song 4), and it needs no library outside an allow-list
# (nor libdbus-1, which it loads at run time); the Windows x64 program under Wine (its window, a
# ring click); the web folder in headless Chromium (song 1 shown). Every song is named in
# README.txt and every module's licence is in LICENSES/, with the Debian versions the carried
# libraries and libopenmpt come from. The maker's kit (tests/release/kit_test.py): a disk of the
# test's own made and released with nothing but the kit, each of its downloads played, and the
# shipped disk released by the kit the same bytes as by scripts/release.sh; the maker's disk
# released by scripts/release.sh --disk the same bytes as by the kit, build/ left configured as
# it was. Then the desktop install: `cmake --install` and the archive's install.sh into temporary
# prefixes, the menu entry validated, the launcher starting the disk, and uninstalling leaving
# the prefix as it was. Expects the test command's builds (BUILD_DIR, build-win64, build-win32,
# build-web). The last line counts the steps: "N passed, N failed".
#   release_test.sh [WORK_DIR]   (a temporary folder by default; kept when given)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
host=${BUILD_DIR:-build}
case $host in /*) ;; *) host=$root/$host ;; esac
disktool=$host/tools/disktool/disktool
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
  local what=$1 log start=$SECONDS
  shift
  log=$work/step-$((passed + failed)).log
  if "$@" >"$log" 2>&1; then pass "$what ($((SECONDS - start)) s)"; else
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
  mkdir -p "$work/caller"
  (cd "$work/caller" && BUILD_DIR=$host bash "$root/scripts/release.sh" --out ../dist-2 \
    --disk "$(realpath --relative-to="$work/caller" "$description")") >"$work/release-2.log" 2>&1 ||
    return 1
  diff <(cd "$work/dist" && ls) <(cd "$work/dist-2" && ls) || return 1
  for f in "$work"/dist/*; do cmp "$f" "$work/dist-2/$(basename "$f")" || return 1; done
  (cd "$work/dist-2" && sha256sum -c SHA256SUMS)
}
step "a second run (relative --disk and --out, absolute BUILD_DIR) gives the same bytes; sha256sum -c passes" \
  same_bytes

archive() { # SUFFIX: the disk's download whose name ends in SUFFIX (not the maker's kit)
  local f
  for f in "$work"/dist/*-"$1"; do
    [[ $(basename "$f") == korvath-maker-* ]] || { echo "$f"; return; }
  done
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

# The shipped description's licence lines name the Debian versions installed here.
licence_versions() {
  local package source version
  for package in heroes-sound-tracks tecnoballz-data freedroid-data; do
    source=$(dpkg-query -W -f '${source:Package} ${source:Version}' "$package") || return 1
    grep -q "^licence $package *|.*Debian's source package $source (" "$description" ||
      { echo "content/disk.txt does not name $source for $package"; return 1; }
  done
}
step "content/disk.txt's licence lines name the installed packages' source versions" licence_versions

# Every download's program is its engine byte for byte (the kit's engines/), the archive after
# it; the web page's files are the engine's, its page and service worker filled in.
kit_tarball=$(ls "$work"/dist/korvath-maker-*-linux-x86_64.tar.gz | head -n 1)
engines_first() {
  local kit=$work/kit-engines engine
  rm -rf "$kit" && mkdir -p "$kit" && tar -xzf "$kit_tarball" -C "$kit" || return 1
  engine=$(echo "$kit"/korvath-maker-*/engines)
  for pair in "linux-x86_64/korvath:$linux/korvath" "windows-x64/korvath.exe:$win64/korvath.exe" \
    "windows-x86/korvath.exe:$win32/korvath.exe"; do
    local from=$engine/${pair%%:*} to=${pair#*:} size
    size=$(stat -c %s "$from")
    [ "$(stat -c %s "$to")" -gt "$size" ] || { echo "$to is not longer than $from"; return 1; }
    cmp -n "$size" "$from" "$to" || { echo "$to does not start with $from"; return 1; }
  done
  cmp -s "$engine/linux-x86_64/lib/libopenmpt.so.0" "$linux/lib/libopenmpt.so.0" || return 1
  # The page and its service worker are filled in for the disk (its title, its files).
  for f in $(cd "$engine/web" && find . -type f ! -name index.html ! -name service-worker.js); do
    cmp "$engine/web/$f" "$web/$f" || return 1
  done
}
step "each program is its engine from the kit's engines/ with the archive after it; the web files too" \
  engines_first

# What LICENSES/README.txt records of where the carried libraries and libopenmpt come from.
versions_recorded() {
  local openmpt
  openmpt=$(dpkg-query -W -f '${Version}' libopenmpt0)
  grep -q "lib/libopenmpt.so.0, from Debian's libopenmpt0 $openmpt (source package" \
    "$linux/LICENSES/README.txt" || { echo "Linux: libopenmpt0 $openmpt not named"; return 1; }
  grep -q "lib/libmpg123.so.0, from Debian's libmpg123-0 $(dpkg-query -W -f '${Version}' libmpg123-0)" \
    "$linux/LICENSES/README.txt" || { echo "Linux: libmpg123-0 not named"; return 1; }
  for dir in "$win64" "$win32" "$web"; do
    grep -q "built from Debian's source package libopenmpt [0-9]" "$dir/LICENSES/README.txt" ||
      { echo "$dir: libopenmpt's source version not named"; return 1; }
  done
}
step "LICENSES/README.txt names the Debian versions of the carried libraries and libopenmpt's source" \
  versions_recorded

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
  grep -q "libopenmpt.so.0 => $linux/lib/libopenmpt.so.0" "$work/ldd.txt" || return 1
  # libdbus-1 is loaded at run time: the program does not name it.
  ! readelf -d "$linux/korvath" | grep 'NEEDED.*libdbus'
}
step "Linux: ldd lists only glibc, libstdc++, libgcc, SDL2's own and the carried libraries; no libdbus-1 needed" \
  allowed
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

# 5. The web folder, served as a static host serves it, opens and shows song 1 in headless
# Chromium. The page's whole test ran on the same engine files in scripts/web.sh --test.
web_test() {
  python3 - "$web" "$disktool" "$work/pictures" "$work/e2e-web" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "web"))
import page_test
from cdp import Browser
folder, disktool, pictures, work = sys.argv[1:]
os.makedirs(work, exist_ok=True)
song1 = page_test.decode_picture(disktool, pictures, "song00.gif", work)
server = page_test.Server(folder)
browser = Browser()
try:
    page_test.open_page(browser, server.url)
    page_test.wait_panel(browser, song1, "the page's panel does not show song 1")
finally:
    browser.close()
    server.close()
PY
}
step "web: the unpacked folder, served, shows song 1 in headless Chromium" web_test

# 6. The maker's kit: a disk of the test's own from nothing but the kit, each download played;
# the shipped disk released by the kit equal to scripts/release.sh's.
kit_case() {
  python3 tests/release/kit_test.py "$1" "$kit_tarball" "$work/maker" "$disktool" "$work/dist"
}
step "the kit, env -i, stand-ins for the compilers, Debian's music hidden: new, own art and modules, --check, release" \
  kit_case make
step "the kit's Linux download of the maker's disk plays under Xvfb: its panel picture, a ring click" \
  kit_case linux
step "the kit's Windows x64 download of the maker's disk under Wine: its panel picture, a ring click" \
  kit_case windows
step "the kit's web download of the maker's disk in headless Chromium: its panel picture" kit_case web
step "the shipped disk released by the kit: the same bytes as scripts/release.sh's" kit_case shipped
# The same maker's disk through scripts/release.sh --disk: the same downloads; build/ is left
# configured for the shipped disk.
release_maker() {
  local before
  before=$(grep '^KORVATH_DISK:' "$host/CMakeCache.txt")
  bash scripts/release.sh --disk "$work/maker/home/mydisk/disk.txt" --out "$work/dist-maker" ||
    return 1
  [ "$(grep '^KORVATH_DISK:' "$host/CMakeCache.txt")" = "$before" ] ||
    { echo "build/ was configured for another disk"; return 1; }
  for f in "$work"/maker/home/mydisk/dist/*; do
    [ "$(basename "$f")" = SHA256SUMS ] && continue
    cmp "$f" "$work/dist-maker/$(basename "$f")" || return 1
  done
}
step "scripts/release.sh --disk of the maker's disk: the kit's bytes; build/ still the shipped disk's" \
  release_maker

# 7. The desktop install, from the build and from the Linux archive, into temporary prefixes
# that already hold something; uninstalling leaves each as it was.
snapshot() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
installed_ok() { # PREFIX
  desktop-file-validate "$1/share/applications/korvath.desktop" || return 1
  grep -qx 'Name=Tlorin Lights' "$1/share/applications/korvath.desktop" || return 1
  # The icons are drawn from the disk's own dial: the release's are the build's.
  for size in 16 24 32 48 64 128 256; do
    cmp "$1/share/icons/hicolor/${size}x$size/apps/korvath.png" "$linux/icons/korvath-$size.png" ||
      { echo "the $size icon is not the disk's"; return 1; }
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
