#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the MPI layer and the user guide), the
# sanitizer build, the thread-sanitizer build of the threaded tests, then the fuzz targets for a
# minute each; then the work-precision benchmarks (in double and in extended precision) and
# DETEST in quick mode, which only show that they build and run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for variant in build build-sanitize; do
  sanitize=OFF
  [ "$variant" = build-sanitize ] && sanitize=ON
  python=ON  # the Python module loads into an interpreter built without the sanitizers
  [ "$variant" = build-sanitize ] && python=OFF
  mpi=ON  # the MPI layer and its tests in the normal build only
  [ "$variant" = build-sanitize ] && mpi=OFF
  docs=ON  # the user guide, the API reference and their tests in the normal build only
  [ "$variant" = build-sanitize ] && docs=OFF
  cmake -S . -B "$variant" -DRELAX_TESTS=ON -DRELAX_SANITIZE=$sanitize -DRELAX_PYTHON=$python \
    -DRELAX_MPI=$mpi -DRELAX_DOCS=$docs >/dev/null
  cmake --build "$variant" -j "$jobs"
  # Doxygen's warnings are errors.
  if [ "$docs" = ON ]; then cmake --build "$variant" --target docs; fi
  ctest --test-dir "$variant" -j "$jobs" --output-on-failure
done
# Integrations running side by side, under ThreadSanitizer.
cmake -S . -B build-tsan -DRELAX_TESTS=ON -DRELAX_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target test_threads test_ensemble example_lorenz_sweep
ctest --test-dir build-tsan -R '^(Threads\.|Ensemble\.|Counts/EnsembleThreads\.|example\.lorenz_sweep$)' \
  --output-on-failure
bash tools/fuzz.sh 60
bash bench/run.sh --quick
bash bench/precision/run.sh --quick
bash bench/detest/run.sh --quick
