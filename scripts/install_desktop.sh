#!/usr/bin/env bash
# Installs the disk unpacked beside this script for the current user, so it shows in the desktop's
# menu: the disk's folder in PREFIX/share/korvath, a launcher PREFIX/bin/korvath, the menu entry
# PREFIX/share/applications/korvath.desktop and the icon at the hicolor sizes (PREFIX: ~/.local).
# Every file it writes and every folder it makes is listed in PREFIX/share/korvath/installed.txt
# before it is made, so --uninstall removes exactly those, after a whole install or a broken-off
# one. It writes over nothing: a prefix that already holds one of its files is refused. The Linux
# release ships this script as install.sh.
#   install.sh [--prefix DIR] [--uninstall]
#   install.sh --desktop-entry TITLE EXEC OUT   (the menu entry alone; cmake --install uses it)
#   install.sh --launcher OUT                    (the launcher alone; cmake --install uses it)
# Installed, it is share/korvath/uninstall.sh, which uninstalls from the prefix it sits in.
set -euo pipefail
title='' # the disk's title, written in by disktool release

# desktop_entry TITLE EXEC OUT: the menu entry. EXEC is quoted as the format of desktop
# entries asks (", `, $ and \ escaped inside quotes, then every \ doubled in the value, and a
# % doubled, as it would otherwise start a field code).
desktop_entry() {
  local name=$1 exec=$2
  exec=$(printf '%s' "$exec" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
  name=$(printf '%s' "$name" | sed -e 's/\\/\\\\/g')
  cat >"$3" <<ENTRY
[Desktop Entry]
Type=Application
Name=$name
GenericName=Music disk
Comment=Tracker music around a turning dial
Exec="$exec"
Icon=korvath
Terminal=false
Categories=AudioVideo;Audio;Player;
ENTRY
}

# launcher OUT: the launcher, which starts the disk in ../share/korvath beside the link's target.
launcher() {
  printf '#!/bin/sh\n# Starts the disk installed in ../share/korvath.\n' >"$1"
  printf 'exec "$(dirname "$(readlink -f "$0")")/../share/korvath/korvath" "$@"\n' >>"$1"
}

fail() { echo "install: $*" >&2; exit 1; }

prefix=${HOME:-}/.local
uninstall=0
if [ "$(basename "$0")" = uninstall.sh ]; then
  uninstall=1
  prefix=$(cd "$(dirname "$0")/../.." && pwd)
fi
while [ $# -gt 0 ]; do
  case $1 in
    --desktop-entry) [ $# -eq 4 ] || fail "--desktop-entry TITLE EXEC OUT"; desktop_entry "$2" "$3" "$4"; exit 0 ;;
    --launcher) [ $# -eq 2 ] || fail "--launcher OUT"; launcher "$2"; exit 0 ;;
    --prefix) [ $# -ge 2 ] || fail "--prefix needs a folder"; prefix=$2; shift ;;
    --uninstall) uninstall=1 ;;
    *) fail "unknown argument $1 (--prefix DIR, --uninstall)" ;;
  esac
  shift
done
[ -n "$prefix" ] && [ "$prefix" != /.local ] || fail "no home folder (HOME): name one with --prefix"
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
disk=$prefix/share/korvath
manifest=$disk/installed.txt

if [ $uninstall -eq 1 ]; then
  [ -f "$manifest" ] || fail "nothing installed in $prefix (no $manifest)"
  # Files first, then the folders the install made, deepest first, each only when empty.
  mapfile -t lines <"$manifest"
  for line in "${lines[@]}"; do
    case $line in "file "*) rm -f -- "$prefix/${line#file }" ;; esac
  done
  printf '%s\n' "${lines[@]}" | sed -n 's/^dir //p' | sort -r | while IFS= read -r dir; do
    rmdir -- "$prefix/$dir" 2>/dev/null || true
  done
  echo "install: removed the disk from $prefix"
  exit 0
fi

here=$(cd "$(dirname "$0")" && pwd)
[ -x "$here/korvath" ] || fail "no korvath beside this script ($here)"
[ ! -e "$manifest" ] || fail "already installed in $prefix: $0 --uninstall first"

# What it puts in place, as SOURCE and RELATIVE (its place under the prefix) pairs.
sources=() places=() modes=()
while IFS= read -r f; do
  f=${f#./}
  sources+=("$here/$f") places+=("share/korvath/$f") modes+=(644)
  [ -x "$here/$f" ] && modes[-1]=755
done < <(cd "$here" && find . -type f ! -path ./install.sh ! -path './icons/*' | sort)
sources+=("$here/install.sh") places+=(share/korvath/uninstall.sh) modes+=(755)
sources+=(launcher) places+=(bin/korvath) modes+=(755)
sources+=(entry) places+=(share/applications/korvath.desktop) modes+=(644)
for icon in "$here"/icons/korvath-*.png; do
  [ -f "$icon" ] || continue
  size=${icon##*-}
  size=${size%.png}
  sources+=("$icon") places+=("share/icons/hicolor/${size}x$size/apps/korvath.png") modes+=(644)
done
# Nothing of someone else's is written over (nor removed again by --uninstall).
for place in "${places[@]}" share/korvath/installed.txt; do
  if [ -e "$prefix/$place" ] || [ -L "$prefix/$place" ]; then
    fail "$prefix/$place is there already and is not this disk's: move it away first"
  fi
done

# The folders to make: each one missing, with its missing parents. Each is noted in the list of
# what was installed before it is made, as is each file before it is written.
noted=()
note() { # LINE
  if [ -f "$manifest" ]; then echo "$1" >>"$manifest"; else noted+=("$1"); fi
}
make_dir() { # RELATIVE
  local path=$1 parts=() p i
  while [ "$path" != . ] && [ ! -d "$prefix/$path" ]; do parts+=("$path"); path=$(dirname "$path"); done
  for ((i = ${#parts[@]} - 1; i >= 0; i--)); do
    p=${parts[i]}
    note "dir $p"
    mkdir -- "$prefix/$p"
  done
}
put() { # SOURCE RELATIVE MODE
  make_dir "$(dirname "$2")"
  note "file $2"
  install -m "$3" -- "$1" "$prefix/$2"
}

# The list's own folder first, then the list, holding the folders made for it.
make_dir share/korvath
printf '%s\n' "file share/korvath/installed.txt" "${noted[@]}" >"$manifest"
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
launcher "$made/launcher"
desktop_entry "$title" "$prefix/bin/korvath" "$made/entry"
for i in "${!places[@]}"; do
  source=${sources[i]}
  case $source in launcher | entry) source=$made/$source ;; esac
  put "$source" "${places[i]}" "${modes[i]}"
done
echo "install: installed into $prefix: start it with $prefix/bin/korvath or from the menu"
echo "install: $disk/uninstall.sh removes it"
