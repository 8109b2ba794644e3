#!/usr/bin/env bash
# Sets the machine up, builds everything and runs the program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
./build/tools/disktool/disktool --help
