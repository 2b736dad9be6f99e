#!/usr/bin/env bash
# Measures the ensemble's throughput on 1 ... nproc threads and on 1, 2, 4 MPI ranks, and writes
# scaling.csv (every run) and scaling.svg (the best round of each setting) to DIR, by default
# build-bench-ensemble/results (--out bench/ensemble renews the committed ones).
# The settings take turns in rounds, so a busy spell on the shared machine hits every setting
# alike rather than all runs of one. Usage: bash bench/ensemble/run.sh [--out DIR] [members] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
folder=build-bench-ensemble/results
if [ "${1:-}" = --out ]; then
  [ $# -ge 2 ] || { echo "bench/ensemble/run.sh: --out needs a folder" >&2; exit 2; }
  folder=$2
  shift 2
fi
members=${1:-12000}
rounds=${2:-7}
cmake -S . -B build-bench-ensemble -DRELAX_TESTS=OFF -DRELAX_MPI=ON -DRELAX_BENCH_ENSEMBLE=ON >/dev/null
cmake --build build-bench-ensemble -j 4 --target ensemble_scaling >/dev/null
bench=build-bench-ensemble/bench/ensemble/ensemble_scaling
mpirun=(mpirun --allow-run-as-root --oversubscribe --bind-to none)
mkdir -p "$folder"
out=$folder/scaling.csv

# One run of the benchmark (its arguments after an optional launcher), its row led by the round.
run() { "$@" --members "$members" | sed "s/^/$round,/"; }

{
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
  echo "round,mode,ranks,threads,workers,members,nfev,seconds,members_per_s"
  for round in $(seq 1 "$rounds"); do
    for threads in $(seq 1 "$(nproc)"); do
      run "$bench" --mode threads --threads "$threads"
    done
    # The machine's own limit at the moment: 8 independent single-thread processes at once,
    # sharing nothing; their rates add up.
    for k in $(seq 8); do
      "$bench" --mode threads --threads 1 --members $((members / 8)) |
        sed "s/^threads,1,1,1,/$round,processes,8,1,8,/" &
    done
    wait
    for ranks in 1 2 4; do
      run "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads 1
      if [ "$ranks" -gt 1 ]; then
        run "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads $((8 / ranks))
      fi
    done
  done
  echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$out"
exec bash bench/ensemble/plot.sh bench/ensemble/plot_scaling.py "$out" "$folder/scaling.svg"
