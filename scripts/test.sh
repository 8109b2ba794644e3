#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: the unit and end-to-end tests, the
# end-to-end tests again on a ThreadSanitizer build and on an AddressSanitizer build, each fuzzer
# for FUZZ_SECONDS (30) under ASan and UBSan, the Windows build under Wine
# (scripts/test_windows.sh) and the web page in headless Chromium (scripts/web.sh --test). A part
# that cannot run fails; nothing is skipped. After a failed part the others still run; a failed
# set-up or build ends the run at once. The last line counts what ran: "N passed, N failed"
# (tests, fuzzers, Windows steps and the web page); the exit code is 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
logs=build/test-logs
mkdir -p "$logs"

passed=0 failed=0 failures=()
pass() { passed=$((passed + 1)); }
fail() { # WHAT
  failed=$((failed + 1))
  failures+=("$1")
  echo "test: FAILED: $1" >&2
}
finish() {
  if [ $failed -gt 0 ]; then
    echo "test: what failed: ${failures[*]}" >&2
  fi
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
  exit
}

# count_ctest LOG: adds ctest's results, one per test, from its output. A test that did not run
# (missing program, skipped, disabled) counts as failed, and so does a run that found no tests.
count_ctest() {
  local log=$1 line name total=0 ok=0
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*[0-9]+/[0-9]+[[:space:]]+Test[[:space:]]+#[0-9]+:[[:space:]]+([^ ]+) ]] ||
      continue
    name=${BASH_REMATCH[1]}
    total=$((total + 1))
    if [[ $line =~ [[:space:]]Passed[[:space:]]+[0-9.]+[[:space:]]sec$ ]]; then ok=$((ok + 1)); else
      fail "$name"
    fi
  done <"$log"
  passed=$((passed + ok))
  [ $total -gt 0 ] || fail "ctest: no tests ran (see $log)"
}

# run_ctest BUILD_DIR NAME [CTEST ARGS...]: runs ctest there, output shown and kept in the logs.
run_ctest() {
  local dir=$1 name=$2
  shift 2
  local log=$PWD/$logs/$name.log before=$failed
  # tee reads everything, so ctest's own exit code is the pipeline's.
  (cd "$dir" && ctest --output-on-failure "$@") 2>&1 | tee "$log"
  local code=${PIPESTATUS[0]}
  count_ctest "$log"
  if [ "$code" -ne 0 ] && [ $failed -eq "$before" ]; then fail "ctest in $dir (code $code)"; fi
}

echo "== set-up: bash scripts/setup.sh run test windows web"
bash scripts/setup.sh run test windows web || { fail "set-up (scripts/setup.sh)"; finish; }

echo "== build: build/ (the program, the disk, tools, tests, benchmarks)"
bash scripts/build.sh || { fail "configure and build of build/ (see above)"; finish; }
run_ctest build ctest -j2

# The end-to-end tests again on a ThreadSanitizer build of the program: the main thread, the frame
# thread and the audio thread must share nothing without synchronisation.
echo "== ThreadSanitizer: build-tsan, the end-to-end tests"
if cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=thread -DKORVATH_TESTS=ON -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null &&
  ninja -C build-tsan korvath korvath_described disktool; then
  KORVATH_E2E_SLOW=3 run_ctest build-tsan ctest-tsan -R '^e2e_'
else
  fail "ThreadSanitizer build (build-tsan)"
fi

# And on an AddressSanitizer and UBSan build: a leak (LeakSanitizer is on), a bad access or
# undefined behaviour reported by the program fails its case.
echo "== AddressSanitizer: build-asan, the end-to-end tests"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=address,undefined -DKORVATH_TESTS=ON -DKORVATH_BENCH=OFF \
  -DKORVATH_FUZZ=OFF >/dev/null && ninja -C build-asan korvath korvath_described disktool; then
  KORVATH_E2E_SLOW=2 run_ctest build-asan ctest-asan -R '^e2e_'
else
  fail "AddressSanitizer build (build-asan)"
fi

FUZZ_SECONDS=${FUZZ_SECONDS:-30}
fuzzers=(fuzz/fuzz_*.cpp)
if [ "$FUZZ_SECONDS" -le 0 ]; then
  fail "fuzzing: FUZZ_SECONDS=$FUZZ_SECONDS asks for no fuzzing"
elif [ ! -f "${fuzzers[0]}" ]; then
  fail "fuzzing: no fuzzers (fuzz/fuzz_*.cpp)"
elif ! {
  echo "== fuzzers: build-fuzz (clang, ASan, UBSan), each for ${FUZZ_SECONDS}s" &&
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVATH_FUZZ=ON \
      -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF \
      -DKORVATH_SANITIZE=fuzzer-no-link,address,undefined >/dev/null &&
    ninja -C build-fuzz
}; then
  fail "fuzzer build (build-fuzz)"
else
  for src in "${fuzzers[@]}"; do
    name=$(basename "$src" .cpp)
    corpus=fuzz/corpus/${name#fuzz_}
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "== $name for ${FUZZ_SECONDS}s"
    # The fuzzer's whole output is read (tail), so its exit code is what the pipeline returns.
    # UBSan is built to go on after a report; halting makes a report a finding that fails.
    if (cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1 "./fuzz/$name" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
      -print_final_stats=1 "$work" 2>&1 | tail -n 12); then pass; else fail "$name"; fi
    rm -rf "$work"
  done
fi

echo "== Windows: bash scripts/test_windows.sh"
log=$logs/windows.log
bash scripts/test_windows.sh 2>&1 | tee "$log"
code=${PIPESTATUS[0]}
# Its own closing line counts its steps.
last=$(tail -n 1 "$log")
if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  passed=$((passed + BASH_REMATCH[1]))
  for ((i = 0; i < BASH_REMATCH[2]; i++)); do fail "Windows (see $log)"; done
  if [ "$code" -ne 0 ] && [ "${BASH_REMATCH[2]}" -eq 0 ]; then fail "Windows (code $code)"; fi
else
  fail "Windows: scripts/test_windows.sh ended without its count (code $code)"
fi

# The web page (emscripten) in headless Chromium: pixels, sound, clicks and failures.
echo "== web: bash scripts/web.sh --test"
log=$logs/web.log
bash scripts/web.sh --test 2>&1 | tee "$log"
if [ "${PIPESTATUS[0]}" -eq 0 ]; then pass; else fail "web page (see $log)"; fi
finish
