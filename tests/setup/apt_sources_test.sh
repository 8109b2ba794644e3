#!/usr/bin/env bash
# The Windows set-up's deb-src entries, derived from both forms of a machine's package sources
# (fixtures/*.want hold what each should give), and written into a copy of /etc/apt whole: the
# file lands in sources.list.d under the form's own extension, with nothing else left behind.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/apt_sources.sh"
status=0
check() { # NAME GOT WANT
  if [ "$2" = "$3" ]; then echo "ok: $1"; else
    echo "FAIL: $1"; diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true; status=1
  fi
}

for fixture in installer.list image.sources; do
  check "$fixture" "$(deb_src_from "$here/fixtures/$fixture")" "$(cat "$here/fixtures/$fixture.want")"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export APT_SOURCES_NO_UPDATE=1
# One-line form only (the installer's), then the deb822 form beside it (the deb822 one wins).
mkdir -p "$work/etc/sources.list.d"
cp "$here/fixtures/installer.list" "$work/etc/sources.list"
APT_ETC=$work/etc apt_add_deb_src >/dev/null
check "one-line: the file written" "$(cat "$work/etc/sources.list.d/korvath-src.list")" \
  "$(cat "$here/fixtures/installer.list.want")"
cp "$here/fixtures/image.sources" "$work/etc/sources.list.d/debian.sources"
APT_ETC=$work/etc apt_add_deb_src >/dev/null
check "deb822: the file written" "$(cat "$work/etc/sources.list.d/korvath-src.sources")" \
  "$(cat "$here/fixtures/image.sources.want")"
check "nothing else left" "$(cd "$work/etc" && find . -type f | sort)" \
  "$(printf '%s\n' ./sources.list ./sources.list.d/debian.sources \
    ./sources.list.d/korvath-src.list ./sources.list.d/korvath-src.sources)"

# No binary entries anywhere: an error, and no file.
mkdir -p "$work/empty/sources.list.d"
echo "# nothing" >"$work/empty/sources.list"
if APT_ETC=$work/empty apt_add_deb_src 2>/dev/null; then
  check "no sources: fails" "succeeded" "failed"
else
  check "no sources: fails" "$(cd "$work/empty" && find . -type f | sort)" "./sources.list"
fi
exit $status
