#!/usr/bin/env bash
# Builds tests/consumers/trajectory.cpp against an installed package with flags that fuse
# multiply-adds (-O2 -march=native -ffp-contract=fast), through find_package and through
# pkg-config, and requires the output of the same program built with the library's own flags.
# Skips (status 77) where the machine has no FMA, as the flags then change nothing.
# Usage: flags.sh BUILD_DIR LIBDIR WORKDIR CXX REFERENCE_PROGRAM
set -euo pipefail
build=$1 libdir=$2 work=$3 cxx=$4 reference=$5
flags="-O2 -march=native -ffp-contract=fast"
macros=$(echo | "$cxx" -march=native -dM -E -)
if ! grep -q __FMA__ <<<"$macros"; then
  echo "SKIPPED: -march=native gives no FMA on this machine"; exit 77
fi
consumers=$(cd "$(dirname "$0")/../consumers" && pwd)
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
"$reference" >"$work/expected.txt"

cmake -S "$consumers" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="$flags" >"$work/cmake.log" ||
  { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/cmake" --target trajectory >>"$work/cmake.log" ||
  { cat "$work/cmake.log"; exit 1; }
"$work/cmake/trajectory" >"$work/cmake.txt"
diff "$work/expected.txt" "$work/cmake.txt" ||
  { echo "FAILED: the find_package consumer built with $flags has other bits"; exit 1; }

export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
# shellcheck disable=SC2086  # the flags are meant to split into words
"$cxx" -std=c++20 $flags "$consumers/trajectory.cpp" -o "$work/pkgconfig" \
  $(pkg-config --cflags --libs erk8)
"$work/pkgconfig" >"$work/pkgconfig.txt"
diff "$work/expected.txt" "$work/pkgconfig.txt" ||
  { echo "FAILED: the pkg-config consumer built with $flags has other bits"; exit 1; }
echo "built with $flags: the library's bits through find_package and pkg-config"
