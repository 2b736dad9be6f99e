#!/usr/bin/env bash
# Builds bench_precision in build-bench and runs it: work-precision of erk8 against Boost.Odeint's
# runge_kutta_fehlberg78 in float128 and cpp_bin_float_50 (about half an hour on a quiet machine).
# The tables go to build-bench/precision, or to DIR with --out DIR; --quick (two tolerances)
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
cmake --build build-bench -j 4 --target bench_precision
flags=(--out "$out")
[ "$mode" = quick ] && flags+=(--quick)
./build-bench/bench/bench_precision "${flags[@]}"
