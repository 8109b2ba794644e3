#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz targets (clang, libFuzzer, ASan and UBSan) in build-fuzz/ and
# runs each for SECONDS (default 60), one after another, starting from its checked-in corpus.
# Prints runs, executions a second (and per CPU second: the machine may be shared), coverage
# gained and new corpus entries per target; fails when any target finds a crash, a leak,
# undefined behaviour or a timeout (the input is kept in build-fuzz/findings/TARGET/).
#
#   bash scripts/fuzz.sh [SECONDS]
#   FUZZ_RUNS=N      also stop each target after N inputs (SECONDS 0: no time limit)
#   FUZZ_TARGETS="gif lzss"   only these targets (default: every fuzz/fuzz_*.cpp)
#   FUZZ_NICE=N      run the targets under nice -n N (default 15)
#   FUZZ_KEEP=1      go on from the corpus the last campaign left (default: start afresh)
#
# New corpus entries go to build-fuzz/corpus-out/TARGET/, never into fuzz/corpus/: a finding is
# added there by hand under a name that says what it caused.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
RUNS=${FUZZ_RUNS:-0}
NICE=${FUZZ_NICE:-15}
if [ "$SECONDS_EACH" -le 0 ] && [ "$RUNS" -le 0 ]; then
  echo "fuzz.sh: give SECONDS or FUZZ_RUNS" >&2
  exit 2
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKORVATH_FUZZ=ON \
  -DKORVATH_TESTS=OFF -DKORVATH_BENCH=OFF \
  -DKORVATH_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
targets=${FUZZ_TARGETS:-$(for s in fuzz/fuzz_*.cpp; do n=$(basename "$s" .cpp); echo "${n#fuzz_}"; done)}
ninja -C build-fuzz $(for t in $targets; do echo "fuzz_$t"; done)

# Undefined behaviour ends the run like a crash does.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
limits=(-rss_limit_mb=2048 -timeout=10 -print_final_stats=1)
[ "$SECONDS_EACH" -gt 0 ] && limits+=(-max_total_time="$SECONDS_EACH")
[ "$RUNS" -gt 0 ] && limits+=(-runs="$RUNS")

failed=()
summary=()
for t in $targets; do
  corpus=fuzz/corpus/$t
  out=build-fuzz/corpus-out/$t
  findings=build-fuzz/findings/$t
  log=build-fuzz/fuzz-$t.log
  [ "${FUZZ_KEEP:-0}" = 1 ] || rm -rf "$out"
  mkdir -p "$out" "$findings"
  [ -d "$corpus" ] || { echo "fuzz.sh: no corpus folder $corpus" >&2; exit 1; }
  seeds=$(find "$corpus" -type f | wc -l)
  echo "== fuzz_$t (${limits[*]})"
  status=0
  # CPU seconds the target used: on a shared machine, runs per CPU second say more than exec/s.
  TIMEFORMAT='%U %S'
  { time nice -n "$NICE" "build-fuzz/fuzz/fuzz_$t" "${limits[@]}" \
    -artifact_prefix="$findings/" "$out" "$corpus" >"$log" 2>&1; } 2>"$log.cpu" || status=$?
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$log.cpu")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov_start=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -n 1)
  cov_end=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$log" | tail -n 1)
  ft_start=$(sed -n 's/.*INITED .* ft: \([0-9]*\).*/\1/p' "$log" | head -n 1)
  ft_end=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' "$log" | tail -n 1)
  per_cpu=$(awk -v r="${runs:-0}" -v c="$cpu" 'BEGIN { printf "%d", (c > 0 ? r / c : 0) }')
  format='%-8s %8s runs %6s exec/s (%s CPU s, %s/CPU s)  cov %s -> %s  ft %s -> %s  corpus %s + %s'
  line=$(printf "$format" \
    "$t" "${runs:-?}" "${rate:-?}" "$cpu" "$per_cpu" "${cov_start:-?}" "${cov_end:-?}" \
    "${ft_start:-?}" "${ft_end:-?}" "$seeds" "$(find "$out" -type f | wc -l)")
  if [ "$status" -ne 0 ]; then
    grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written' "$log" | head -n 8 || true
    line="$line  FAILED (exit $status, log $log)"
    failed+=("$t")
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz.sh: findings in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
