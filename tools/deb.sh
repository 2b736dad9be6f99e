#!/usr/bin/env bash
# Builds the Debian packages liberk8-1, liberk8-dev, relax and python3-erk8 into OUTDIR: a build
# of shared libraries (and static archives of the same objects) for the prefix /usr in BUILD_DIR
# (default: OUTDIR/build), packed by CPack. Prints the paths of the packages.
# Usage: tools/deb.sh OUTDIR [BUILD_DIR]
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
build=${2:-$out/build}
source=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$source" -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=ON \
  -DRELAX_DEBIAN=ON -DRELAX_TESTS=OFF -DRELAX_BENCH=OFF -DRELAX_PYTHON=ON -DRELAX_MPI=ON \
  >"$out/cmake.log" || { cat "$out/cmake.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-4}" >>"$out/cmake.log" || { tail -50 "$out/cmake.log"; exit 1; }
rm -f "$out"/*.deb
(cd "$build" && cpack -G DEB -B "$out/cpack") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
mv "$out"/cpack/*.deb "$out"/
rm -rf "$out/cpack"  # CPack's staging, whose -dev tree holds links into the other packages
ls "$out"/*.deb
