#!/usr/bin/env bash
# Builds the Debian packages with tools/deb.sh, runs lintian on each (no errors allowed), installs
# them into this machine with dpkg, runs the installed program against the recorded output,
# imports the installed Python module, builds and runs the consumers against the system paths
# (no CMAKE_PREFIX_PATH, no PKG_CONFIG_PATH), then removes the packages again. The install, the
# consumers and the removal hold a lock, so that two runs on one machine take turns.
# Usage: deb.sh WORKDIR LIBDIR MPIEXEC CXX CC FC
set -euo pipefail
work=$1 libdir=$2 mpiexec=$3 cxx=$4 cc=$5 fc=$6
here=$(cd "$(dirname "$0")" && pwd)
packages=(python3-erk8 relax liberk8-dev liberk8-1)
rm -rf "$work" && mkdir -p "$work"
bash "$here/../../tools/deb.sh" "$work/debs" "$work/build" >"$work/deb.log" ||
  { cat "$work/deb.log"; exit 1; }

# The shared library exports its interface and hides the classic face's internal routines.
symbols=$(nm -D -C --defined-only "$work/build/liberk8.so")
grep -q ' erk8::ERK8(' <<<"$symbols" &&
  grep -q ' erk8::BasicSolution<double>::BasicSolution(' <<<"$symbols" ||
  { echo "FAILED: liberk8.so does not export its interface"; exit 1; }
! grep -q ' erk8::STEP8(' <<<"$symbols" || { echo "FAILED: liberk8.so exports STEP8"; exit 1; }

for package in "${packages[@]}"; do
  deb=$(ls "$work"/debs/"${package}"_1.0.0-1_*.deb)
  lintian --fail-on error "$deb" >"$work/lintian-$package.log" 2>&1 ||
    { echo "FAILED: lintian on $deb:"; cat "$work/lintian-$package.log"; exit 1; }
  grep -v '^N:' "$work/lintian-$package.log" | grep -v 'root privileges' || true
done

# expect_files PACKAGE FILE...: the package's file list holds every FILE.
expect_files() {
  local package=$1 files
  shift
  files=$(dpkg-deb -c "$work"/debs/"${package}"_*.deb | awk '{print $6}' | sed 's|^\./|/|')
  for file in "$@"; do
    grep -qx "$file" <<<"$files" || { echo "FAILED: $package lacks $file"; exit 1; }
  done
}
lib=/usr/$libdir
expect_files liberk8-1 "$lib/liberk8.so.1" "$lib/liberk8.so.1.0.0" "$lib/liberk8_c.so.1.0.0" \
  "$lib/liberk8_mpi.so.1.0.0" "$lib/liberk8_fortran.so.1.0.0" "$lib/liberk8_recout.so.1.0.0"
expect_files liberk8-dev "$lib/liberk8.so" "$lib/liberk8.a" "$lib/liberk8_mpi.a" \
  /usr/include/erk8/erk8.hpp /usr/include/erk8/core/integrator.hpp /usr/include/erk8/c/erk8.h \
  /usr/include/erk8/classic/erk8.hpp /usr/include/erk8/classic/rec.hpp \
  /usr/include/erk8/fortran/erk8_fortran.mod "$lib/cmake/erk8/erk8Config.cmake" \
  "$lib/cmake/erk8/erk8MpiTargets.cmake" "$lib/pkgconfig/erk8.pc" "$lib/pkgconfig/erk8-classic.pc"
expect_files relax /usr/bin/relax /usr/share/man/man1/relax.1.gz

remove() { dpkg --purge "${packages[@]}" >>"$work/dpkg.log" 2>&1; }
exec 9>/tmp/erk8-package-test.lock
flock 9
trap remove EXIT
dpkg -i "$work"/debs/*.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }

# The flags the numerics need reach the consumers of the installed packages too.
pkg-config --cflags erk8 | grep -q -- -ffp-contract=off &&
  grep -q -- -ffp-contract=off "/usr/$libdir/cmake/erk8/erk8Targets.cmake" ||
  { echo "FAILED: the installed package files lack -ffp-contract=off"; exit 1; }
cmake -DPROGRAM=/usr/bin/relax -DEXPECTED="$here/../expected_output.txt" \
  -P "$here/../compare_output.cmake"
python=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import erk8
r = erk8.solve(lambda t, y: -y, (0.0, 1.0), [1.0], rtol=1e-10, atol=1e-10)
print(erk8.__file__.startswith("/usr/lib/python3/dist-packages/"), "%.10f" % r.y[0, -1])')
[ "$python" = "True 0.3678794412" ] || { echo "FAILED: the installed module printed '$python'"; exit 1; }
bash "$here/consumers.sh" system "$libdir" "$work" ON "$mpiexec" "$cxx" "$cc" "$fc"

trap - EXIT
remove || { cat "$work/dpkg.log"; exit 1; }
for package in "${packages[@]}"; do
  if dpkg -s "$package" >/dev/null 2>&1; then echo "FAILED: $package is still installed"; exit 1; fi
done
[ ! -e /usr/include/erk8 ] || { echo "FAILED: /usr/include/erk8 is left after the removal"; exit 1; }
echo "packages installed, used and removed"
