#!/usr/bin/env bash
# Builds and runs DETEST in build-bench and draws its diagrams: by default into
# build-bench/detest, with --out DIR into DIR (bench/results for the committed figures);
# --quick runs one tolerance and only shows that every solver reaches the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build-bench/detest
flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) flags+=(--quick); out=build-bench/detest-quick; shift ;;
    --out) [ $# -ge 2 ] || { echo "usage: bench/detest/run.sh [--quick] [--out DIR]" >&2; exit 2; }
           out=$2; shift 2 ;;
    *) echo "usage: bench/detest/run.sh [--quick] [--out DIR]" >&2; exit 2 ;;
  esac
done
bash tools/setup.sh
cmake -S . -B build-bench -DRELAX_BENCH=ON -DRELAX_BENCH_PEERS=ON -DRELAX_TESTS=OFF >/dev/null
cmake --build build-bench -j 4 --target bench_detest
mkdir -p "$out"
./build-bench/bench/bench_detest "${flags[@]}" --out "$out"
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import matplotlib' 2>/dev/null; then
    "$python" bench/detest/plot.py "$out"
    echo "diagrams written to $out"
    exit 0
  fi
done
echo "bench/detest/run.sh: no Python 3 with matplotlib; run tools/setup.sh" >&2
exit 1
