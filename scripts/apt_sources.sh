# shellcheck shell=bash
# Package sources for the Windows set-up (sourced by setup.sh): Debian's source packages, asked
# for with a deb-src entry derived from the machine's own binary sources. The machine's sources
# may be written in the one-line form (/etc/apt/sources.list, as the Debian 12 installer writes
# them) or in the deb822 form (/etc/apt/sources.list.d/debian.sources, as container images do).
# APT_ETC (default /etc/apt) lets the tests work on a copy.

# apt_has_source PACKAGE: does apt know the source package (a deb-src entry, updated)?
apt_has_source() {
  local records
  records=$(apt-cache showsrc "$1" 2>/dev/null || true)
  case $records in *"Package: $1"*) return 0 ;; esac
  return 1
}

# deb_src_from FILE: prints FILE's binary entries as deb-src entries in FILE's own form (deb822
# when FILE ends in .sources, else one line per entry). Comments, disabled stanzas and CD-ROM
# entries are left out; options such as signed-by are kept.
deb_src_from() {
  case $1 in
    *.sources)
      awk 'BEGIN { RS = ""; FS = "\n" }
        {
          out = ""; deb = 0; skip = 0
          for (i = 1; i <= NF; i++) {
            line = $i; low = tolower(line)
            if (line ~ /^#/) continue
            if (low ~ /^types:/) {
              if (low ~ /[ \t]deb([ \t]|$)/) deb = 1
              line = "Types: deb-src"
            }
            if (low ~ /^enabled:[ \t]*no/) skip = 1
            if (low ~ /^uris:.*cdrom:/) skip = 1
            out = out line "\n"
          }
          if (deb && !skip) { if (n++) printf "\n"; printf "%s", out }
        }' "$1"
      ;;
    *)
      awk '$1 == "deb" && $0 !~ /cdrom:/ { sub(/^[ \t]*deb/, "deb-src"); print }' "$1"
      ;;
  esac
}

# apt_add_deb_src: writes the deb-src entries into sources.list.d/korvath-src.(sources|list),
# whole or not at all (a temporary file renamed into place), and updates apt's lists. When the
# update fails, the file is taken away again, so no later run mistakes it for a finished set-up.
apt_add_deb_src() {
  local etc=${APT_ETC:-/etc/apt} from="" ext entries tmp dest
  if [ -f "$etc/sources.list.d/debian.sources" ]; then
    from=$etc/sources.list.d/debian.sources ext=sources
    entries=$(deb_src_from "$from")
  fi
  if [ -z "${entries:-}" ] && [ -f "$etc/sources.list" ]; then
    from=$etc/sources.list ext=list
    entries=$(deb_src_from "$from")
  fi
  if [ -z "${entries:-}" ]; then
    echo "setup: found no Debian package sources (deb entries) in $etc/sources.list.d/debian.sources" >&2
    echo "setup: or $etc/sources.list to derive a deb-src entry from" >&2
    return 1
  fi
  dest=$etc/sources.list.d/korvath-src.$ext
  echo "setup: adding source packages (deb-src) from $from as $dest"
  # The temporary file lies outside sources.list.d, where apt never reads it.
  tmp=$(mktemp "$etc/korvath-src.XXXXXX")
  if ! { printf '%s\n' "$entries" >"$tmp" && chmod 644 "$tmp" && mv -f "$tmp" "$dest"; }; then
    rm -f "$tmp"
    return 1
  fi
  [ -n "${APT_SOURCES_NO_UPDATE:-}" ] && return 0
  if ! DEBIAN_FRONTEND=noninteractive apt-get update -q; then
    rm -f "$dest"
    echo "setup: apt-get update failed with the deb-src entry; it is removed again" >&2
    return 1
  fi
}
