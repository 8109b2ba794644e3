#!/usr/bin/env bash
# Configures and builds korvath into build/ with the tests and benchmarks (warnings are errors).
# Options are set every time, so a build folder the run command configured gets them back.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_TESTS=ON -DKORVATH_BENCH=ON -DKORVATH_FUZZ=OFF "$@" >/dev/null
ninja -C "$BUILD_DIR"
