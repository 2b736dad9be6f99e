#!/usr/bin/env bash
# Installs the build into a scratch prefix with cmake --install, checks that the installed package
# files name no path of the source or build tree, and builds and runs the consumers against it.
# Usage: install.sh BUILD_DIR LIBDIR WORKDIR FORTRAN(ON|OFF) MPIEXEC|OFF CXX CC [Fortran compiler]
set -euo pipefail
build=$1 libdir=$2 work=$3
tree=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
if grep -rl "$tree" "$work/prefix/$libdir/cmake" "$work/prefix/$libdir/pkgconfig"; then
  echo "FAILED: the installed package files name the source or build tree"; exit 1
fi
bash "$(dirname "$0")/consumers.sh" "$work/prefix" "$libdir" "$work" "${@:4}"
