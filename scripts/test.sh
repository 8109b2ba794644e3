#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: the unit and end-to-end tests, the
# end-to-end tests again on a ThreadSanitizer build, the fuzz corpora as plain tests, then each
# fuzzer for FUZZ_SECONDS (30) under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j2)

# The end-to-end tests again on a ThreadSanitizer build of the program: the main thread, the frame
# thread and the audio thread must share nothing without synchronisation.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=thread -DKORVATH_BENCH=OFF >/dev/null
ninja -C build-tsan korvath
(cd build-tsan && KORVATH_E2E_SLOW=3 ctest --output-on-failure -R '^e2e_')

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
if [ "$FUZZ_SECONDS" -gt 0 ] && ls fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVATH_FUZZ=ON \
    -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF \
    -DKORVATH_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
  ninja -C build-fuzz
  for src in fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name for ${FUZZ_SECONDS}s"
    (cd build-fuzz && "./fuzz/$name" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" 2>&1 | tail -n 12)
    rm -rf "$work"
  done
fi
echo "all tests passed"
