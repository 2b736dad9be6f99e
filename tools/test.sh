#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the MPI layer), then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for variant in build build-sanitize; do
  sanitize=OFF mpi=ON
  [ "$variant" = build-sanitize ] && sanitize=ON mpi=OFF
  cmake -S . -B "$variant" -DRELAX_TESTS=ON -DRELAX_SANITIZE=$sanitize -DRELAX_MPI=$mpi >/dev/null
  cmake --build "$variant" -j "$jobs"
  ctest --test-dir "$variant" -j "$jobs" --output-on-failure
done
