#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test: the unit and end-to-end tests, the
# end-to-end tests again on a ThreadSanitizer build and on the fuzzers' ASan and UBSan build
# (side by side), each fuzzer for FUZZ_SECONDS (15) under ASan and UBSan (two at a time, beside
# them), the Windows build under Wine (scripts/test_windows.sh), the web page in headless Chromium
# (scripts/web.sh --test) and the release's downloads (tests/release/release_test.sh). What only
# compiles runs in the background while tests that wait on the clock run: the sanitizer and fuzzer
# builds at low priority, the cross-built libraries' caches (log: build/test-logs/caches.log) from
# the start at the lowest, as they are needed last. A part that cannot run fails; nothing is
# skipped.
# After a failed part the others still run; a failed set-up or build ends the run at once. Each
# part's time is printed after it and listed at the end with the waits for background work. The
# last line counts what ran: "N passed, N failed" (tests, fuzzers, Windows steps, the web page and
# the release's steps); the exit code is 1 when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.code # the exit codes of an earlier run's background work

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

part "set-up: bash scripts/setup.sh --packages-only run test"
bash scripts/setup.sh --packages-only run test || { fail "set-up (scripts/setup.sh)"; finish; }
# The Windows and web parts' packages (cross compilers, Wine, emscripten, Chromium) and the
# caches built with them (libopenmpt for mingw-w64 and wasm32, the maker page's art libraries for
# wasm32; once per machine) are installed and built in the background from the start. Only the
# Windows, web and release parts need them, which come last: they build at the lowest priority,
# below the sanitizer and fuzzer builds the parts before those wait for. The mingw-w64 caches
# come first, so the Windows part can start while the web caches are still being built.
# bg NAME COMMAND...: runs COMMAND in the background, its output in $logs/NAME.log and its exit
# code in $logs/NAME.code; finished NAME waits for it and prints that code; await NAME does the
# same for work a part cannot start without (the wait is timed and listed with the parts).
bg() {
  local name=$1
  shift
  rm -f "$logs/$name.code"
  ("$@" >"$logs/$name.log" 2>&1; echo $? >"$logs/$name.code") &
}
finished() {
  while [ ! -f "$logs/$1.code" ]; do sleep 1; done
  cat "$logs/$1.code"
}
await() {
  local name=$1 start=$SECONDS code
  code=$(finished "$name")
  if [ $((SECONDS - start)) -gt 0 ]; then
    times+=("$(printf '%5d s    waiting for %s' $((SECONDS - start)) "$name")")
    echo "== waited $((SECONDS - start)) s for $name"
  fi
  return "$code"
}
# A run that ends early takes its background work with it.
trap 'jobs -p | xargs -r kill 2>/dev/null' EXIT
bg caches nice -n 10 bash scripts/setup.sh windows web

part "build: build/ (the program, the disk, tools, tests, benchmarks)"
bash scripts/build.sh || { fail "configure and build of build/ (see above)"; finish; }

# The sanitizer and fuzzer builds compile in the background at low priority while build/'s tests
# run (its end-to-end cases mostly wait on the clock, leaving the cores free).
# Sanitizer builds carry line tables only (-g1): enough for their reports, and quicker to build.
# The AddressSanitizer end-to-end tests run on the fuzzers' build (clang, ASan and UBSan), so
# the engine is built once per sanitizer; their cases make their disks with build/'s disktool,
# so those builds compile the program alone.
san_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DKORVATH_WERROR=ON -DKORVATH_TESTS=ON
  -DKORVATH_BENCH=OFF "-DKORVATH_E2E_DISKTOOL=$PWD/build/tools/disktool/disktool")
fuzz_targets=()
for src in fuzz/fuzz_*.cpp; do fuzz_targets+=("$(basename "$src" .cpp)"); done
tsan_build() {
  cmake -S . -B build-tsan -G Ninja "${san_flags[@]}" -DKORVATH_SANITIZE=thread \
    -DKORVATH_FUZZ=OFF && ninja -C build-tsan -j2 korvath
}
fuzz_build() {
  cmake -S . -B build-fuzz -G Ninja "${san_flags[@]}" -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVATH_FUZZ=ON \
    -DKORVATH_SANITIZE=fuzzer-no-link,address,undefined &&
    ninja -C build-fuzz -j2 korvath "${fuzz_targets[@]}"
}
background_builds() {
  renice -n 5 $BASHPID >/dev/null
  bg build-tsan tsan_build
  wait
  bg build-fuzz fuzz_build
  wait
}
background_builds &

part "ctest: build/"
run_ctest build ctest -j2

# The end-to-end tests again on a ThreadSanitizer build of the program (the main thread, the
# frame thread and the audio thread must share nothing without synchronisation) and on an
# AddressSanitizer and UBSan build (a leak, a bad access or undefined behaviour reported by the
# program fails its case). The two run side by side, each case in turn, as they watch the clock;
# the fuzzers run beside them.
part "sanitizers: the end-to-end tests on build-tsan and build-fuzz (ASan), the fuzzers beside them"
lane() { # DIR SLOW
  (cd "$1" && KORVATH_E2E_SLOW=$2 ctest --output-on-failure -R '^e2e_')
}
lanes=()
if await build-tsan; then
  bg ctest-tsan lane build-tsan 4
  lanes+=(ctest-tsan)
else
  tail -n 30 "$logs/build-tsan.log" >&2
  fail "ThreadSanitizer build (build-tsan; see $logs/build-tsan.log)"
fi

# Each fuzzer for FUZZ_SECONDS (15) under ASan and UBSan, two at a time: its corpus replayed, then
# new inputs (scripts/fuzz.sh runs longer campaigns).
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
fuzzers=(fuzz/fuzz_*.cpp)
fuzz_one() { # NAME: one fuzzer on a copy of its corpus; its last lines in $logs/NAME.log
  local name=$1 corpus=fuzz/corpus/${1#fuzz_} work
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  # UBSan is built to go on after a report; halting makes a report a finding that fails.
  (cd build-fuzz && UBSAN_OPTIONS=halt_on_error=1 nice -n 5 "./fuzz/$name" \
    -max_total_time="$FUZZ_SECONDS" -rss_limit_mb=2048 -print_final_stats=1 "$work") \
    >"$logs/$name.full" 2>&1
  local code=$?
  tail -n 12 "$logs/$name.full" >"$logs/$name.log"
  rm -rf "$work" "$logs/$name.full"
  return $code
}
if [ "$FUZZ_SECONDS" -le 0 ]; then
  fail "fuzzing: FUZZ_SECONDS=$FUZZ_SECONDS asks for no fuzzing"
elif [ ! -f "${fuzzers[0]}" ]; then
  fail "fuzzing: no fuzzers (fuzz/fuzz_*.cpp)"
elif ! await build-fuzz; then
  tail -n 30 "$logs/build-fuzz.log" >&2
  fail "fuzzer and AddressSanitizer build (build-fuzz; see $logs/build-fuzz.log)"
else
  bg ctest-asan lane build-fuzz 3
  lanes+=(ctest-asan)
  names=("${fuzz_targets[@]}")
  for ((i = 0; i < ${#names[@]}; i += 2)); do
    pair=("${names[@]:i:2}")
    for name in "${pair[@]}"; do bg "run-$name" fuzz_one "$name"; done
    for name in "${pair[@]}"; do
      code=$(finished "run-$name")
      echo "== $name for ${FUZZ_SECONDS}s"
      cat "$logs/$name.log"
      if [ "$code" -eq 0 ]; then pass; else fail "$name (see $logs/$name.log)"; fi
    done
  done
fi
for name in "${lanes[@]}"; do
  code=$(finished "$name")
  dir=build-tsan
  [ "$name" = ctest-tsan ] || dir=build-fuzz
  echo "== $name: the end-to-end tests on $dir"
  cat "$logs/$name.log"
  before=$failed
  count_ctest "$logs/$name.log"
  if [ "$code" -ne 0 ] && [ $failed -eq "$before" ]; then
    fail "ctest in $dir (code $code)"
  fi
done

caches_failed() {
  tail -n 20 "$logs/caches.log" >&2
  fail "set-up of the caches (see $logs/caches.log)"
  finish
}
part "waiting for the mingw-w64 caches (background set-up; log: $logs/caches.log)"
mingw=${KORVATH_MINGW_CACHE:-/var/cache/korvath-mingw}
mingw_built() { [ -f "$mingw/x86_64/lib/libopenmpt.a" ] && [ -f "$mingw/i686/lib/libopenmpt.a" ]; }
while ! mingw_built && [ ! -f "$logs/caches.code" ]; do sleep 2; done
if ! mingw_built; then
  await caches
  caches_failed
fi

part "Windows: bash scripts/test_windows.sh"
log=$logs/windows.log
count_script "Windows" "$log" bash scripts/test_windows.sh

# The web page (emscripten) in headless Chromium: pixels, sound, clicks and failures.
part "waiting for the web caches (background set-up; log: $logs/caches.log)"
await caches || caches_failed

part "web: bash scripts/web.sh --test"
log=$logs/web.log
bash scripts/web.sh --test 2>&1 | tee "$log"
if [ "${PIPESTATUS[0]}" -eq 0 ]; then pass; else fail "web page (see $log)"; fi

# The downloads, made twice from the builds above, unpacked and played outside the clone.
part "release: bash tests/release/release_test.sh"
count_script "release" "$logs/release.log" bash tests/release/release_test.sh
finish
