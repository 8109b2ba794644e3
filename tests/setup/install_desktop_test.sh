#!/usr/bin/env bash
# scripts/install_desktop.sh (the Linux download's install.sh) as a user meets it, on a stand-in
# for the unpacked download: into a prefix whose name holds a space and a '%' (the menu entry's
# Exec escapes it), refusing a prefix that already holds one of its files (and leaving it as it
# was), and an install that stops half-way undone by uninstall.sh, which knows every file and
# folder it had made so far.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../scripts/install_desktop.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() { # WHAT COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; status=1; fi
}
snapshot() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }

# The unpacked download: the program, its songs, the icons and install.sh with the title.
download=$work/download
mkdir -p "$download/icons"
printf '#!/bin/sh\necho "played $*"\n' >"$download/korvath"
chmod 755 "$download/korvath"
echo song >"$download/SONG01.MOD"
echo png >"$download/icons/korvath-16.png"
echo png >"$download/icons/korvath-32.png"
sed "s/^title=''.*/title='A disk'/" "$script" >"$download/install.sh"
install_sh() { env -i PATH="$PATH" HOME="$work/home" bash "$download/install.sh" "$@"; }

# 1. A prefix named with a space and a '%': the launcher plays, the entry's Exec is escaped.
prefix="$work/my 100% prefix"
mkdir -p "$prefix"
snapshot "$prefix" >"$work/before-1.txt"
check "install into a prefix with a space and a %" install_sh --prefix "$prefix"
entry=$prefix/share/applications/korvath.desktop
exec_line=$(grep '^Exec=' "$entry")
check "Exec doubles the %" [ "$exec_line" = "Exec=\"$work/my 100%% prefix/bin/korvath\"" ]
if command -v desktop-file-validate >/dev/null; then
  check "the menu entry is valid" desktop-file-validate "$entry"
else
  echo "FAIL: desktop-file-validate is missing (desktop-file-utils)"; status=1
fi
check "the launcher plays the disk" [ "$("$prefix/bin/korvath" x)" = "played x" ]
check "uninstall" env -i PATH="$PATH" bash "$prefix/share/korvath/uninstall.sh"
check "uninstall leaves the prefix as it was" diff "$work/before-1.txt" <(snapshot "$prefix")

# 2. A prefix that already has a bin/korvath of someone else's: refused, nothing written.
prefix=$work/taken
mkdir -p "$prefix/bin"
echo theirs >"$prefix/bin/korvath"
snapshot "$prefix" >"$work/before-2.txt"
check "install refuses a prefix holding bin/korvath" eval '! install_sh --prefix "$prefix" 2>"$work/err-2.txt"'
check "it names the file" grep -q "bin/korvath" "$work/err-2.txt"
check "the prefix is as it was" diff "$work/before-2.txt" <(snapshot "$prefix")

# 3. An install that stops half-way (the menu entry cannot be written): uninstall.sh removes all
# it had put in place.
prefix=$work/half
mkdir -p "$prefix/share"
echo before >"$prefix/share/other"
snapshot "$prefix" >"$work/before-3.txt"
mkdir -p "$work/stop"
cat >"$work/stop/install" <<'STUB'
#!/bin/sh
for last; do :; done
case $last in *korvath.desktop) echo "install: stopped" >&2; exit 1 ;; esac
exec /usr/bin/install "$@"
STUB
chmod 755 "$work/stop/install"
check "the install stops at the menu entry" \
  eval '! PATH="$work/stop:$PATH" install_sh --prefix "$prefix" 2>/dev/null'
check "uninstall after it" env -i PATH="$PATH" bash "$prefix/share/korvath/uninstall.sh"
check "the prefix is as it was" diff "$work/before-3.txt" <(snapshot "$prefix")
exit $status
