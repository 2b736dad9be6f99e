#!/usr/bin/env bash
# Two builds of ensemble_lockstep against each other, interleaved in pairs on each of the given
# processors (one process per processor at a time), for every study at 4 and 8 lanes on one
# thread: the median and range of the ratios NEW / BASE of members per processor-second. For a
# change to the lanes whose effect is smaller than the noise between rounds of lockstep.sh.
# With --over-one, BIN's lanes against BIN's one member at a time in the same pairs (printed as
# lanes/one).
# Usage: bash bench/ensemble/compare_lockstep.sh BASE NEW [pairs per processor] [CPUS]
#        bash bench/ensemble/compare_lockstep.sh --over-one BIN [pairs per processor] [CPUS]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: compare_lockstep.sh BASE NEW|--over-one BIN [pairs] [CPUS, e.g. 3,4,5]" >&2; exit 2; }
base=$1
new=$2
one=
label=new/base
if [ "$base" = --over-one ]; then base=$new; one=1; label=lanes/one; fi
pairs=${3:-5}
cpus=${4:-3,4,5}
rate() { taskset -c "$1" "$2" --study "$3" --lanes "$4" --threads 1 --members "$5" | cut -d, -f9; }
for cpu in ${cpus//,/ }; do
  for _ in $(seq "$pairs"); do
    for study in oscillator oscillator-lanes orbit orbit-lanes; do
      members=9000
      case $study in orbit*) members=6000 ;; esac
      for lanes in 4 8; do
        echo "$study,$lanes $(rate "$cpu" "$base" $study "${one:-$lanes}" $members) $(rate "$cpu" "$new" $study $lanes $members)"
      done
    done
  done &
done | python3 -c '
import collections, statistics, sys
label = sys.argv[1]
ratios = collections.defaultdict(list)
for line in sys.stdin:
    key, base, new = line.split()
    ratios[key].append(float(new) / float(base))
for key in sorted(ratios):
    r = ratios[key]
    print(f"{key} lanes: {label} {statistics.median(r):.3f} ({min(r):.2f}-{max(r):.2f}, {len(r)} pairs)")
' "$label"
