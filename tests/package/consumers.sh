#!/usr/bin/env bash
# Builds and runs the consumers in tests/consumers against an installed erk8 package: the C++ and
# C programs through find_package(erk8 CONFIG) and through pkg-config, and with FORTRAN=ON the
# Fortran program through find_package.
# Usage: consumers.sh PREFIX LIBDIR WORKDIR FORTRAN(ON|OFF) CXX CC [Fortran compiler]
set -euo pipefail
prefix=$1 libdir=$2 work=$3 fortran=$4 cxx=$5 cc=$6 fc=${7:-}
consumers=$(cd "$(dirname "$0")/../consumers" && pwd)
cpp_output=$'classic: y(1) = 0.3678794412\nmodern: y(1) = 0.3678794412'
c_output='c: y(1) = 0.3678794412'

# expect_output PROGRAM TEXT: runs PROGRAM and fails unless it succeeds printing exactly TEXT.
expect_output() {
  local output
  output=$("$1") || { echo "FAILED: $1 ended with status $?: $output"; exit 1; }
  [ "$output" = "$2" ] || { echo "FAILED: $1 printed '$output' instead of '$2'"; exit 1; }
}

cmake_args=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc"
  -DERK8_FORTRAN="$fortran")
if [ "$fortran" = ON ]; then cmake_args+=(-DCMAKE_Fortran_COMPILER="$fc"); fi
cmake -S "$consumers" -B "$work/cmake" "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; exit 1; }
expect_output "$work/cmake/cpp_consumer" "$cpp_output"
expect_output "$work/cmake/c_consumer" "$c_output"
if [ "$fortran" = ON ]; then
  expect_output "$work/cmake/fortran_consumer" "fortran: y(1) = 0.3678794412"
fi

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion erk8)" = 1.0.0 ] || { echo "FAILED: pkg-config version"; exit 1; }
flags=$(pkg-config --cflags --libs erk8)
# shellcheck disable=SC2086  # the flags are meant to split into words
"$cxx" -std=c++20 "$consumers/consumer.cpp" -o "$work/cpp_pkgconfig" $flags
# shellcheck disable=SC2086
"$cc" -std=c11 "$consumers/consumer.c" -o "$work/c_pkgconfig" $flags
expect_output "$work/cpp_pkgconfig" "$cpp_output"
expect_output "$work/c_pkgconfig" "$c_output"
echo "consumers built and ran against $prefix"
