#!/usr/bin/env bash
# Builds and runs the consumers in tests/consumers against an installed erk8 package: the C++ and
# C programs through find_package(erk8 CONFIG) and through pkg-config, with FORTRAN=ON the Fortran
# program, and with MPIEXEC (else OFF) the MPI program on two ranks. PREFIX "system" finds the
# package in the system paths, with neither CMAKE_PREFIX_PATH nor PKG_CONFIG_PATH.
# Usage: consumers.sh PREFIX LIBDIR WORKDIR FORTRAN(ON|OFF) MPIEXEC|OFF CXX CC [Fortran compiler]
set -euo pipefail
prefix=$1 libdir=$2 work=$3 fortran=$4 mpiexec=$5 cxx=$6 cc=$7 fc=${8:-}
consumers=$(cd "$(dirname "$0")/../consumers" && pwd)
cpp_output=$'classic: y(1) = 0.3678794412\nmodern: y(1) = 0.3678794412'
modern_output='modern only: y(1) = 0.3678794412'
c_output='c: y(1) = 0.3678794412'

# expect_output TEXT COMMAND...: runs COMMAND and fails unless it succeeds printing exactly TEXT.
expect_output() {
  local expected=$1 output
  shift
  output=$("$@") || { echo "FAILED: $* ended with status $?: $output"; exit 1; }
  [ "$output" = "$expected" ] || { echo "FAILED: $* printed '$output' instead of '$expected'"; exit 1; }
}

mpi=OFF
[ "$mpiexec" != OFF ] && mpi=ON
cmake_args=(-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" -DERK8_FORTRAN="$fortran"
  -DERK8_MPI="$mpi")
if [ "$prefix" = system ]; then
  unset CMAKE_PREFIX_PATH PKG_CONFIG_PATH
else
  cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  export LD_LIBRARY_PATH="$prefix/$libdir"  # for the pkg-config builds when the libraries are shared
fi
if [ "$fortran" = ON ]; then cmake_args+=(-DCMAKE_Fortran_COMPILER="$fc"); fi
cmake -S "$consumers" -B "$work/cmake" "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; exit 1; }
expect_output "$cpp_output" "$work/cmake/cpp_consumer"
expect_output "$modern_output" "$work/cmake/modern_only"
expect_output "$c_output" "$work/cmake/c_consumer"
if [ "$fortran" = ON ]; then
  expect_output "fortran: y(1) = 0.3678794412" "$work/cmake/fortran_consumer"
fi
if [ "$mpi" = ON ]; then
  # OpenMPI refuses to run as root without the first flag; the second lets the ranks exceed the cores.
  expect_output "mpi: 8 members, sum 8.00000000" \
    "$mpiexec" --allow-run-as-root --oversubscribe -np 2 "$work/cmake/mpi_consumer"
fi

[ "$(pkg-config --modversion erk8)" = 1.0.0 ] || { echo "FAILED: pkg-config version"; exit 1; }
# shellcheck disable=SC2046  # the flags are meant to split into words
"$cxx" -std=c++20 "$consumers/consumer.cpp" -o "$work/cpp_pkgconfig" \
  $(pkg-config --cflags --libs erk8-classic)
# shellcheck disable=SC2046
"$cxx" -std=c++20 "$consumers/modern_only.cpp" -o "$work/modern_pkgconfig" \
  $(pkg-config --cflags --libs erk8)
# shellcheck disable=SC2046
"$cc" -std=c11 "$consumers/consumer.c" -o "$work/c_pkgconfig" $(pkg-config --cflags --libs erk8)
expect_output "$cpp_output" "$work/cpp_pkgconfig"
expect_output "$modern_output" "$work/modern_pkgconfig"
expect_output "$c_output" "$work/c_pkgconfig"
echo "consumers built and ran against $prefix"
