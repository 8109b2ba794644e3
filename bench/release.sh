#!/usr/bin/env bash
# `disktool release` of the starter disk (23 PNGs to convert, 15 modules to check, two of them
# converted to MO3, four downloads packed), timed whole with farm-bench beside its peer: the
# same four folders packed by the usual tools (tar | gzip -9 and zip -9), which is the packing
# alone, without the checks, the conversion and the assembly. Run by hand; the README's
# "Releases" quotes the figure. The kit's disktool runs as a maker runs it, from the kit.
#   bash bench/release.sh [KIT.tar.gz] [RUNS]   (default: dist/'s newest kit; 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
kit_tarball=${1:-$(ls -t dist/korvath-maker-*-linux-x86_64.tar.gz 2>/dev/null | head -n 1)}
runs=${2:-5}
[ -f "$kit_tarball" ] || { echo "bench: no kit (bash scripts/release.sh makes one in dist/)" >&2; exit 1; }
for tool in farm-bench zip gzip tar; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$kit_tarball" -C "$work"
kit=$(echo "$work"/korvath-maker-*)
"$kit/disktool" new "$work/starter" >/dev/null
"$kit/disktool" release "$work/starter/disk.txt" --out "$work/dist" >/dev/null
# The peer's input: the four folders the release packed, unpacked.
mkdir -p "$work/folders" "$work/peer"
tar -xzf "$work"/dist/*-linux-x86_64.tar.gz -C "$work/folders"
for f in "$work"/dist/*.zip; do unzip -q "$f" -d "$work/folders"; done
cat >"$work/peer.sh" <<PEER
cd "$work/folders"
for d in *; do
  case \$d in
    *-linux-x86_64) tar -cf - "\$d" | gzip -9 -n >"$work/peer/\$d.tar.gz" ;;
    *) rm -f "$work/peer/\$d.zip" && zip -9 -qr "$work/peer/\$d.zip" "\$d" ;;
  esac
done
PEER
echo "bench: disktool release of the starter disk (A) against tar/gzip -9 and zip -9 of its four folders (B)"
farm-bench -n "$runs" --timeout 900 --vs "bash $work/peer.sh" -- \
  "$kit/disktool" release "$work/starter/disk.txt" --out "$work/dist"
