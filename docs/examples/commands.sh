#!/usr/bin/env bash
# The shell commands the guide shows, in blocks between [marker] lines, run from the top of the
# source tree. PREFIX is where the install block puts the package.
set -euo pipefail
cd "$(dirname "$0")/../.."
PREFIX=${PREFIX:-/opt/erk8}

# [build]
bash tools/setup.sh                        # installs the Debian packages the machine lacks
cmake -S . -B build -DRELAX_PYTHON=ON      # -DRELAX_MPI=ON for the MPI layer of ensembles
cmake --build build -j 4
./build/relax                              # the program: the oscillator's table
ctest --test-dir build -j 4                # every test of this build
# [build]

# [install]
cmake --install build --prefix "$PREFIX"  # libraries, headers, CMake and pkg-config files
# [install]

# [deb]
bash tools/deb.sh build/debs              # liberk8-1, liberk8-dev, relax and python3-erk8
# [deb]

# [pkg-config]
export PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"
g++ -std=c++20 tests/consumers/modern_only.cpp $(pkg-config --cflags --libs erk8) -o build/modern
g++ -std=c++20 tests/consumers/consumer.cpp $(pkg-config --cflags --libs erk8-classic) -o build/both
gcc -std=c11 tests/consumers/consumer.c $(pkg-config --cflags --libs erk8) -lm -o build/c_consumer
./build/modern && ./build/both && ./build/c_consumer
# [pkg-config]

# [fortran]
gfortran -I"$PREFIX/include/erk8/fortran" -J build tests/consumers/consumer.f90 -o build/consumer_f \
  -L"$PREFIX/lib" -lerk8_fortran -lerk8 -lerk8_recout -lstdc++
./build/consumer_f
# [fortran]

# [cmake-consumer]
cmake -S tests/consumers -B build-consumers -DCMAKE_PREFIX_PATH="$PREFIX"
cmake --build build-consumers && ./build-consumers/cpp_consumer
# [cmake-consumer]

# [python]
PYTHONPATH=build/bindings/python/module /usr/bin/python3 docs/examples/guide_pendulum.py
# [python]

# [pip]
/usr/bin/python3 -m venv --system-site-packages build-venv
build-venv/bin/python -m pip install --no-build-isolation .
build-venv/bin/python -c 'import erk8; print(erk8.__version__)'
# [pip]

# [python-install]
cmake --install build --component python --prefix "$PREFIX"  # into lib/python3/dist-packages
# [python-install]

# [ensemble]
./build/examples/orbit_monte_carlo --members 10000 --sigma 1e-6 --csv build/orbit.csv
# [ensemble]

# [docs]
cmake --build build --target docs         # the guide and the reference in build/docs/html
# [docs]

# [bench]
bash bench/run.sh             # tables on stdout; TSV, SVG and ratios.md in build-bench/results/
bash bench/run.sh --quick     # one tolerance, one repetition, into build-bench/quick/
# [bench]

# [detest]
bash bench/detest/run.sh                       # tables on stdout; TSV and SVG in build-bench/detest/
bash bench/detest/run.sh --out bench/results   # the diagrams of the guide
# [detest]

# [scaling]
bash bench/ensemble/run.sh    # members per second on threads, processes and MPI ranks
# [scaling]

# [precision]
bash bench/precision/run.sh           # about 40 minutes; CSV tables in build-bench/precision/
bash bench/precision/run.sh --quick   # two tolerances in seconds, into build-bench/precision-quick/
ctest --test-dir build -R 'Precision_|Sensitivities|sensitivities'   # accuracy, order, derivatives
python3 tools/coefficients/coefficients.py check   # both headers of constants, every digit
# [precision]

# [precision-cell]
valgrind --tool=callgrind --callgrind-out-file=/dev/null \
  ./build-bench/bench/bench_precision --cell erk8 bin50 arenstorf 1e-25   # or odeint-rkf78, float128, __float128, kepler-0.9
# [precision-cell]

# [reference]
cmake -S . -B build-bench -DRELAX_BENCH_PEERS=ON && cmake --build build-bench --target bench_reference
./build-bench/bench/bench_reference bench/reference
# [reference]

# [all-tests]
bash tools/setup.sh && bash tools/test.sh
# [all-tests]

# [by-hand]
cmake -S . -B build                     # -DRELAX_SANITIZE=ON for ASan + UBSan, -DRELAX_TSAN=ON
cmake --build build -j
./build/relax
ctest --test-dir build --output-on-failure
# [by-hand]

# [fuzz]
bash tools/fuzz.sh 1800
# [fuzz]

# [mpi]
cmake -S . -B build -DRELAX_MPI=ON && cmake --build build -j --target orbit_monte_carlo
mpirun --allow-run-as-root --oversubscribe -np 4 ./build/examples/orbit_monte_carlo --members 10000 --threads 2 --csv build/orbit.csv
# [mpi]

# [examples]
./build/examples/example_arenstorf
./build/examples/example_bouncing_ball
./build/examples/example_lorenz_sweep
./build/examples/example_oscillator_csv && /usr/bin/python3 examples/plot_oscillator.py
# [examples]

# [face-cost]
cmake --build build --target face_cost && ./build/bench/face_cost/face_cost
# [face-cost]

# [python-bench]
cmake -S . -B build -DRELAX_PYTHON=ON && cmake --build build -j
PYTHONPATH=build/bindings/python/module /usr/bin/python3 bench/python_compiled.py --build build --rounds 7 --threads 4
PYTHONPATH=build/bindings/python/module /usr/bin/python3 bench/python_compiled.py --build build --rounds 7 --threads 4 --best-of 3 --entries
# [python-bench]
