#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and runs them in parallel, each for the given
# number of seconds (default 60) on a copy of its seed corpus in tests/fuzz/corpus/<name>: every
# target, or those named after the seconds (tools/fuzz.sh 1800 stepper c_api).
# Exits non-zero on any finding; a finding's input is left in the target's run folder.
# FUZZ_BUILD names the build folder (default build-fuzz), so that two runs can go on at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
chosen=" $* "
build=${FUZZ_BUILD:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRELAX_FUZZ=ON \
  -DRELAX_TESTS=OFF >/dev/null
cmake --build "$build" -j 4

runs="$build/runs"
names=()
pids=()
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  if [ "$chosen" != "  " ] && [[ "$chosen" != *" $name "* ]]; then continue; fi
  dir="$runs/$name"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  if [ -d "tests/fuzz/corpus/$name" ]; then cp "tests/fuzz/corpus/$name"/* "$dir/corpus/"; fi
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1 &
  names+=("$name")
  pids+=($!)
done

failed=0
for k in "${!names[@]}"; do
  name=${names[$k]}
  log="$runs/$name/log"
  if wait "${pids[$k]}"; then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
    execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $name: ${execs:-?} executions; ${done_line:-no final status line}"
  else
    failed=1
    echo "fuzz $name: FINDING (log $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|Fatal' "$log" | head -20 || true
  fi
done
exit "$failed"
