#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its file list, unpacks it into a scratch root,
# runs the packaged program against the recorded output and builds the consumers against it.
# Usage: deb.sh BUILD_DIR LIBDIR WORKDIR FORTRAN(ON|OFF) CXX CC [Fortran compiler]
set -euo pipefail
build=$1 libdir=$2 work=$3 fortran=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/erk8_1.0.0_*.deb)
dpkg-deb -f "$deb" Package Version
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"

expected=(/usr/bin/relax /usr/include/erk8/classic/erk8.hpp /usr/include/erk8/classic/rec.hpp
  /usr/include/erk8/classic/checked.hpp /usr/include/erk8/erk8.hpp
  /usr/include/erk8/core/integrator.hpp /usr/include/erk8.h /usr/$libdir/liberk8.a
  /usr/$libdir/liberk8_recout.a /usr/$libdir/liberk8_c.a
  /usr/$libdir/cmake/erk8/erk8Config.cmake /usr/$libdir/cmake/erk8/erk8ConfigVersion.cmake
  /usr/$libdir/cmake/erk8/erk8Targets.cmake /usr/$libdir/pkgconfig/erk8.pc)
if [ "$fortran" = ON ]; then
  expected+=(/usr/$libdir/liberk8_fortran.a /usr/include/erk8/fortran/erk8_fortran.mod)
fi
for file in "${expected[@]}"; do
  grep -qx "$file" "$work/files" || { echo "FAILED: the package lacks $file"; exit 1; }
done

dpkg -x "$deb" "$work/root"
cmake -DPROGRAM="$work/root/usr/bin/relax" -DEXPECTED="$here/../expected_output.txt" \
  -P "$here/../compare_output.cmake"
bash "$here/consumers.sh" "$work/root/usr" "$libdir" "$work" "${@:4}"
