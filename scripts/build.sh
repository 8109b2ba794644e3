#!/usr/bin/env bash
# Configures and builds korvath into build/ (warnings are errors).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON "$@" >/dev/null
ninja -C "$BUILD_DIR"
