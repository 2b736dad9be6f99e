#!/usr/bin/env bash
# Members in lockstep against one at a time: the oscillator sweep and the orbit Monte Carlo
# study, each with right-hand sides called lane by lane and with ones that evaluate all lanes at
# once, on 1 thread and on all threads, for 1, 2, 4 and 8 lanes. The settings take turns in
# rounds, so a busy spell on the shared machine hits every setting alike. Writes lockstep.csv
# (every run) and lockstep.svg to DIR, by default build-bench-ensemble/results (--out
# bench/ensemble renews the committed ones), and prints the table of the README. --pin CPUS runs
# the one-thread settings on those processors only (taskset), away from others' work.
# Usage: bash bench/ensemble/lockstep.sh [--out DIR] [--pin CPUS] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
folder=build-bench-ensemble/results
pin=()
while [ "${1:-}" = --out ] || [ "${1:-}" = --pin ]; do
  [ $# -ge 2 ] || { echo "bench/ensemble/lockstep.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --out) folder=$2 ;;
    --pin) pin=(taskset -c "$2") ;;
  esac
  shift 2
done
rounds=${1:-5}
cmake -S . -B build-bench-ensemble -DRELAX_TESTS=OFF -DRELAX_BENCH_ENSEMBLE=ON >/dev/null
cmake --build build-bench-ensemble -j 4 --target ensemble_lockstep >/dev/null
bench=build-bench-ensemble/bench/ensemble/ensemble_lockstep
mkdir -p "$folder"
out=$folder/lockstep.csv
all=$(nproc)
{
  echo "# load average before: $(cut -d' ' -f1-3 /proc/loadavg), $all cores${pin:+, one thread on ${pin[2]}}"
  echo "round,study,lanes,threads,members,nfev,seconds,members_per_s,cpu_seconds,members_per_cpu_s"
  for round in $(seq 1 "$rounds"); do
    for threads in 1 "$all"; do
      runner=()
      [ "$threads" = 1 ] && runner=("${pin[@]}")
      for study in oscillator oscillator-lanes orbit orbit-lanes; do
        members=3000
        case $study in orbit*) members=2000 ;; esac
        for lanes in 1 2 4 8; do
          "${runner[@]}" "$bench" --study "$study" --lanes "$lanes" --threads "$threads" \
            --members $((members * threads)) | sed "s/^/$round,/"
        done
      done
    done
  done
  echo "# load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$out"
exec bash bench/ensemble/plot.sh bench/ensemble/plot_lockstep.py "$out" "$folder/lockstep.svg"
