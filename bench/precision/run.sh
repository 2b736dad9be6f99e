#!/usr/bin/env bash
# Builds bench_precision and bench_equal_steps in build-bench and runs them: work-precision of
# erk8 against Boost.Odeint's runge_kutta_fehlberg78 in float128 (erk8 also on the raw
# __float128) and cpp_bin_float_50 (about 40 minutes on a quiet machine), then the two methods'
# errors at equal steps (two minutes). The tables go to build-bench/precision, or to DIR with
# --out DIR, with the equal steps' in equal_steps.txt; --quick (two tolerances, fewer steps)
# writes them to build-bench/precision-quick and only shows that everything builds and runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=full
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) mode=quick; shift ;;
    --out) [ $# -ge 2 ] || { echo "bench/precision/run.sh: --out needs a folder" >&2; exit 2; }
      out=$2; shift 2 ;;
    *) echo "usage: bench/precision/run.sh [--quick] [--out DIR]" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out=build-bench/precision$([ "$mode" = quick ] && echo -quick || true)
bash tools/setup.sh
cmake -S . -B build-bench -DRELAX_BENCH=ON -DRELAX_BENCH_PEERS=ON -DRELAX_TESTS=OFF >/dev/null
cmake --build build-bench -j 4 --target bench_precision bench_equal_steps
quick=()
[ "$mode" = quick ] && quick=(--quick)
./build-bench/bench/bench_precision --out "$out" "${quick[@]}"
./build-bench/bench/bench_equal_steps "${quick[@]}" | tee "$out/equal_steps.txt"
