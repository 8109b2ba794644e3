#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: the unit and end-to-end tests, the
# end-to-end tests again on a ThreadSanitizer build and on an AddressSanitizer build, each fuzzer
# for FUZZ_SECONDS (30) under ASan and UBSan, the Windows build under Wine
# (scripts/test_windows.sh), the web page in headless Chromium (scripts/web.sh --test) and the
# release's downloads (tests/release/release_test.sh). The cross-built libopenmpt caches are built
# in the background (log: build/test-logs/caches.log) while the Linux parts run, and waited for
# before the Windows part. A part that cannot run fails; nothing is skipped. After a failed part
# the others still run; a failed set-up or build ends the run at once. Each part's time is
# printed after it and listed at the end. The last line counts what ran: "N passed, N failed"
# (tests, fuzzers, Windows steps, the web page and the release's steps); the exit code is 1 when
# anything failed.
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
# part NAME: starts timing a part; the previous one's time is printed and kept for the end.
part_name="" part_start=0 times=()
part() {
  local now=$SECONDS
  if [ -n "$part_name" ]; then
    times+=("$(printf '%5d s  %s' $((now - part_start)) "$part_name")")
    echo "== time: $part_name: $((now - part_start)) s"
  fi
  part_name=$1 part_start=$now
  [ -z "$1" ] || echo "== $1"
}
finish() {
  part ""
  if [ ${#times[@]} -gt 0 ]; then
    echo "== times, $SECONDS s in all:"
    printf '%s\n' "${times[@]}"
  fi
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

# count_script WHAT LOG COMMAND...: runs a script whose closing line counts its steps
# ("N passed, N failed"), output shown and kept in LOG, and adds its counts.
count_script() {
  local what=$1 log=$2 code last i
  shift 2
  "$@" 2>&1 | tee "$log"
  code=${PIPESTATUS[0]}
  last=$(tail -n 1 "$log")
  if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    for ((i = 0; i < BASH_REMATCH[2]; i++)); do fail "$what (see $log)"; done
    if [ "$code" -ne 0 ] && [ "${BASH_REMATCH[2]}" -eq 0 ]; then fail "$what (code $code)"; fi
  else
    fail "$what: $* ended without its count (code $code)"
  fi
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

part "set-up: bash scripts/setup.sh --packages-only run test windows web"
bash scripts/setup.sh --packages-only run test windows web ||
  { fail "set-up (scripts/setup.sh)"; finish; }
# The caches (libopenmpt for mingw-w64 and wasm32, once per machine) build at low priority in the
# background, filling what the Linux parts leave of the two cores (tests waiting on a display,
# single-threaded fuzzers); the Windows part waits for them.
bash scripts/setup.sh windows web >"$logs/caches.log" 2>&1 &
caches=$!

part "build: build/ (the program, the disk, tools, tests, benchmarks)"
bash scripts/build.sh || { fail "configure and build of build/ (see above)"; finish; }
part "ctest: build/"
run_ctest build ctest -j2

# The end-to-end tests again on a ThreadSanitizer build of the program: the main thread, the frame
# thread and the audio thread must share nothing without synchronisation.
part "ThreadSanitizer: build-tsan, the end-to-end tests"
if cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=thread -DKORVATH_TESTS=ON -DKORVATH_BENCH=OFF -DKORVATH_FUZZ=OFF >/dev/null &&
  ninja -C build-tsan korvath disktool; then
  KORVATH_E2E_SLOW=3 run_ctest build-tsan ctest-tsan -R '^e2e_'
else
  fail "ThreadSanitizer build (build-tsan)"
fi

# And on an AddressSanitizer and UBSan build: a leak (LeakSanitizer is on), a bad access or
# undefined behaviour reported by the program fails its case.
part "AddressSanitizer: build-asan, the end-to-end tests"
if cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DKORVATH_SANITIZE=address,undefined -DKORVATH_TESTS=ON -DKORVATH_BENCH=OFF \
  -DKORVATH_FUZZ=OFF >/dev/null && ninja -C build-asan korvath disktool; then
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
  part "fuzzers: build-fuzz (clang, ASan, UBSan), each for ${FUZZ_SECONDS}s" &&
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
    part "$name for ${FUZZ_SECONDS}s"
    # The fuzzer's whole output is read (tail), so its exit code is what the pipeline returns.
    # UBSan is built to go on after a report; halting makes a report a finding that fails.
    if (cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1 "./fuzz/$name" -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 \
      -print_final_stats=1 "$work" 2>&1 | tail -n 12); then pass; else fail "$name"; fi
    rm -rf "$work"
  done
fi

part "the libopenmpt caches (background set-up; log: $logs/caches.log)"
if ! wait $caches; then
  tail -n 20 "$logs/caches.log" >&2
  fail "set-up of the libopenmpt caches (see $logs/caches.log)"
  finish
fi

part "Windows: bash scripts/test_windows.sh"
log=$logs/windows.log
count_script "Windows" "$log" bash scripts/test_windows.sh

# The web page (emscripten) in headless Chromium: pixels, sound, clicks and failures.
part "web: bash scripts/web.sh --test"
log=$logs/web.log
bash scripts/web.sh --test 2>&1 | tee "$log"
if [ "${PIPESTATUS[0]}" -eq 0 ]; then pass; else fail "web page (see $log)"; fi

# The downloads, made twice from the builds above, unpacked and played outside the clone.
part "release: bash tests/release/release_test.sh"
count_script "release" "$logs/release.log" bash tests/release/release_test.sh
finish
