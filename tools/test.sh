#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build, then the fuzz targets
# for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for variant in build build-sanitize; do
  sanitize=OFF
  [ "$variant" = build-sanitize ] && sanitize=ON
  cmake -S . -B "$variant" -DRELAX_TESTS=ON -DRELAX_SANITIZE=$sanitize >/dev/null
  cmake --build "$variant" -j "$jobs"
  ctest --test-dir "$variant" -j "$jobs" --output-on-failure
done
bash tools/fuzz.sh 60
