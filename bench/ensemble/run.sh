#!/usr/bin/env bash
# Measures the ensemble's throughput on 1 ... nproc threads and on 1, 2, 4 MPI ranks, and writes
# bench/ensemble/scaling.csv (every run) and scaling.svg (the best run of each setting).
# The settings take turns in rounds, so a busy spell on the shared machine hits every setting
# alike rather than all runs of one. Usage: bash bench/ensemble/run.sh [members] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
members=${1:-12000}
rounds=${2:-7}
cmake -S . -B build-bench-ensemble -DRELAX_TESTS=OFF -DRELAX_MPI=ON -DRELAX_BENCH_ENSEMBLE=ON >/dev/null
cmake --build build-bench-ensemble -j 4 --target ensemble_scaling >/dev/null
bench=build-bench-ensemble/bench/ensemble/ensemble_scaling
mpirun=(mpirun --allow-run-as-root --oversubscribe --bind-to none)
out=bench/ensemble/scaling.csv
{
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
  echo "mode,ranks,threads,workers,members,nfev,seconds,members_per_s"
  for round in $(seq 1 "$rounds"); do
    for threads in $(seq 1 "$(nproc)"); do
      "$bench" --mode threads --threads "$threads" --members "$members"
    done
    for ranks in 1 2 4; do
      "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads 1 --members "$members"
      if [ "$ranks" -gt 1 ]; then
        "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads $((8 / ranks)) --members "$members"
      fi
    done
  done
  echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$out"
# The plot needs Matplotlib (Debian's python3-matplotlib).
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import matplotlib' 2>/dev/null; then
    exec "$python" bench/ensemble/plot_scaling.py "$out" bench/ensemble/scaling.svg
  fi
done
echo "run.sh: no Python 3 with matplotlib for the plot (apt-get install python3-matplotlib)" >&2
exit 1
