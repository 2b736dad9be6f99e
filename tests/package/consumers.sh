#!/usr/bin/env bash
# Builds and runs the consumers in tests/consumers against an installed erk8 package: one through
# find_package(erk8 CONFIG), one through pkg-config and, with FORTRAN=ON, the Fortran one.
# Usage: consumers.sh PREFIX LIBDIR WORKDIR FORTRAN(ON|OFF) CXX [Fortran compiler]
set -euo pipefail
prefix=$1 libdir=$2 work=$3 fortran=$4 cxx=$5 fc=${6:-}
consumers=$(cd "$(dirname "$0")/../consumers" && pwd)

# expect_output PROGRAM LINE: runs PROGRAM and fails unless it succeeds printing exactly LINE.
expect_output() {
  local output
  output=$("$1") || { echo "FAILED: $1 ended with status $?: $output"; exit 1; }
  [ "$output" = "$2" ] || { echo "FAILED: $1 printed '$output' instead of '$2'"; exit 1; }
}

cmake_args=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DERK8_FORTRAN="$fortran")
if [ "$fortran" = ON ]; then cmake_args+=(-DCMAKE_Fortran_COMPILER="$fc"); fi
cmake -S "$consumers" -B "$work/cmake" "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; exit 1; }
expect_output "$work/cmake/classic" "classic: y(1) = 0.3678794412"
if [ "$fortran" = ON ]; then
  expect_output "$work/cmake/decay_fortran" "fortran: y(1) = 0.3678794412"
fi

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion erk8)" = 1.0.0 ] || { echo "FAILED: pkg-config version"; exit 1; }
# shellcheck disable=SC2046  # the flags are meant to split into words
"$cxx" -std=c++20 "$consumers/classic.cpp" -o "$work/classic_pkgconfig" \
  $(pkg-config --cflags --libs erk8)
expect_output "$work/classic_pkgconfig" "classic: y(1) = 0.3678794412"
echo "consumers built and ran against $prefix"
