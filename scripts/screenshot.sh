#!/usr/bin/env bash
# Makes the README's screenshot, docs/screenshot.png: the disk running on a virtual display,
# SECONDS (6) after it started. Uses the run command's display-less path.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
env -u DISPLAY KORVATH_RUN_SECONDS="${1:-6}" KORVATH_RUN_DIR="$work" bash scripts/run.sh
mkdir -p docs
convert "$work/screenshot.png" -strip docs/screenshot.png
echo "screenshot: docs/screenshot.png"
