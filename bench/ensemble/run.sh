#!/usr/bin/env bash
# Measures the ensemble's throughput on 1 ... nproc threads and on 1, 2, 4 MPI ranks, and writes
# bench/ensemble/scaling.csv and scaling.svg. Usage: bash bench/ensemble/run.sh [members] [repeats]
set -euo pipefail
cd "$(dirname "$0")/../.."
members=${1:-12000}
repeats=${2:-5}
cmake -S . -B build-bench-ensemble -DRELAX_TESTS=OFF -DRELAX_MPI=ON -DRELAX_BENCH_ENSEMBLE=ON >/dev/null
cmake --build build-bench-ensemble -j 4 --target ensemble_scaling >/dev/null
bench=build-bench-ensemble/bench/ensemble/ensemble_scaling
mpirun=(mpirun --allow-run-as-root --oversubscribe --bind-to none)
out=bench/ensemble/scaling.csv
{
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
  echo "mode,ranks,threads,workers,members,nfev,best_s,median_s,members_per_s"
  for threads in $(seq 1 "$(nproc)"); do
    "$bench" --mode threads --threads "$threads" --members "$members" --repeats "$repeats"
  done
  for ranks in 1 2 4; do
    "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads 1 --members "$members" --repeats "$repeats"
    if [ "$ranks" -gt 1 ]; then
      "${mpirun[@]}" -np "$ranks" "$bench" --mode mpi --threads $((8 / ranks)) \
        --members "$members" --repeats "$repeats"
    fi
  done
  echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out"
# The plot needs Matplotlib (Debian's python3-matplotlib).
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import matplotlib' 2>/dev/null; then
    exec "$python" bench/ensemble/plot_scaling.py "$out" bench/ensemble/scaling.svg
  fi
done
echo "run.sh: no Python 3 with matplotlib for the plot (apt-get install python3-matplotlib)" >&2
exit 1
