#!/usr/bin/env bash
# Draws the disk's pictures again and checks they are byte for byte the committed ones, and that
# the generator writes no picture that is not committed and leaves none out.
#   pictures_redrawn.sh MAKEPICS DISK.TXT FONT_DIR PICTURES_DIR WORK_DIR
set -euo pipefail
makepics=$1 disk=$2 fonts=$3 committed=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
"$makepics" "$disk" "$fonts" "$work"
status=0
for f in "$work"/*.gif; do
  name=$(basename "$f")
  if [ ! -f "$committed/$name" ]; then
    echo "$name is drawn but not committed in $committed"; status=1
  elif ! cmp -s "$f" "$committed/$name"; then
    echo "$name differs from the committed picture (run: ninja pictures)"; status=1
  fi
done
for f in "$committed"/*.gif; do
  [ -f "$work/$(basename "$f")" ] || { echo "$(basename "$f") is committed but no longer drawn"; status=1; }
done
[ $status -eq 0 ] && echo "all $(ls "$work" | wc -l) pictures redrawn identically"
exit $status
