#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and the address and
# undefined-behaviour sanitizers into build-fuzz/, then runs each target for
# the given number of seconds on its corpus (build-fuzz/corpus/<target>, grown
# from fuzz/seeds/<target> and the installation's INI files). A crash, a leak
# or a broken invariant fails the run; the input that caused it is kept in
# build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds per target, default 15] [target ...]
# FUZZ_RUNS=n runs each target for n inputs from the fixed seed FUZZ_SEED
# (default 1) instead of for a time: the same inputs on every machine, so the
# short run of the test command finds the same things everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
EACH=${1:-15}
[ $# -gt 0 ] && shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(fuzz_inifile fuzz_list fuzz_fielddefs fuzz_manifest fuzz_values fuzz_fundlist fuzz_fundreply fuzz_bill fuzz_updateinfo fuzz_systemfacts)
B=build-fuzz
LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
if [ ! -f "$B/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELORA_FUZZ=ON -DVELORA_BENCH=OFF $LAUNCHER >/dev/null
fi
if ! cmake --build "$B" --target fuzz_targets velora_config -j"$(nproc)" >"$B/build.log" 2>&1; then
  grep -E 'error|FAILED' -A5 "$B/build.log" | head -40
  echo "fuzz: the targets did not build"
  exit 1
fi
mkdir -p "$B/findings"
failed=0
for t in "${TARGETS[@]}"; do
  corpus="$B/corpus/$t"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$t" ] && cp -n fuzz/seeds/"$t"/* "$corpus"/ 2>/dev/null || true
  case "$t" in
    fuzz_inifile|fuzz_list|fuzz_fielddefs) cp -n "$B"/velora/config/*.ini "$corpus"/ ;;
    fuzz_bill) cp -n tests/data/import/*.csv tests/data/import/*.xlsx "$corpus"/ ;;
  esac
  # Settings files are small; bills and workbooks may be larger.
  maxlen=8192
  [ "$t" = fuzz_bill ] && maxlen=262144
  log="$B/findings/$t.log"
  limit=(-max_total_time="$EACH")
  [ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS" -seed="${FUZZ_SEED:-1}")
  if TMPDIR="$(mktemp -d)" "$B/fuzz/$t" "${limit[@]}" -max_len="$maxlen" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$B/findings/$t-" "$corpus" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$t: $runs runs, no findings"
  else
    failed=$((failed + 1))
    echo "$t: FINDING (see $log)"
    grep -E 'ERROR|invariant|SUMMARY|Test unit written' "$log" | head -20 || tail -30 "$log"
  fi
done
echo "fuzz: $(( ${#TARGETS[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ]
