#!/usr/bin/env bash
# Builds the benchmarks in build-bench and runs them: the full sweep writes its tables and
# diagrams to build-bench/results; --quick (one tolerance, one repetition) writes them to
# build-bench/quick and only shows that everything builds and runs. --out DIR writes them to DIR
# instead (--out bench/results renews the committed results). --problem and --solver go to
# bench_erk8: the sweep of one problem, with the base and the solvers named.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=full
out=
selection=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) mode=quick; shift ;;
    --out) [ $# -ge 2 ] || { echo "bench/run.sh: --out needs a folder" >&2; exit 2; }
      out=$2; shift 2 ;;
    --problem|--solver) [ $# -ge 2 ] || { echo "bench/run.sh: $1 needs a name" >&2; exit 2; }
      selection+=("$1" "$2"); shift 2 ;;
    *) echo "usage: bench/run.sh [--quick] [--out DIR] [--problem PROBLEM] [--solver SOLVER ...]" >&2
      exit 2 ;;
  esac
done
[ -n "$out" ] || out=build-bench/$([ "$mode" = quick ] && echo quick || echo results)
bash tools/setup.sh
cmake -S . -B build-bench -DRELAX_BENCH=ON -DRELAX_BENCH_PEERS=ON -DRELAX_TESTS=OFF >/dev/null
cmake --build build-bench -j 4 --target bench_erk8
mkdir -p "$out"
flags=(--out "$out")
[ "$mode" = quick ] && flags+=(--quick)
./build-bench/bench/bench_erk8 "${flags[@]}" "${selection[@]}"
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import matplotlib' 2>/dev/null; then
    "$python" bench/plot.py "$out"
    echo "diagrams written to $out"
    exit 0
  fi
done
echo "bench/run.sh: no Python 3 with matplotlib; run tools/setup.sh" >&2
exit 1
