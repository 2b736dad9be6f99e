#!/usr/bin/env bash
# Installs, with apt-get, what this project needs and a fresh machine may lack.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v gfortran >/dev/null || need+=(gfortran)
command -v pkg-config >/dev/null || need+=(pkgconf)
# The Debian packages: dpkg-shlibdeps finds their dependencies, lintian checks them.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
bash tools/python.sh -c '' 2>/dev/null || need+=(python3 python3-mpmath)
# The MPI layer of ensembles: OpenMPI.
command -v mpirun >/dev/null || need+=(openmpi-bin)
dpkg -s libopenmpi-dev >/dev/null 2>&1 || need+=(libopenmpi-dev)
# The Python module: built for Debian's interpreter, with its NumPy and pytest.
[ -f /usr/include/pybind11/pybind11.h ] || need+=(pybind11-dev)
/usr/bin/python3 -c 'import sysconfig, os, sys; sys.exit(not os.path.exists(sysconfig.get_paths()["include"] + "/Python.h"))' 2>/dev/null || need+=(python3-dev)
/usr/bin/python3 -c 'import numpy' 2>/dev/null || need+=(python3-numpy)
/usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
# The Python package: pip install into a virtual environment; compiled right-hand sides by Numba.
/usr/bin/python3 -c 'import ensurepip, setuptools' 2>/dev/null || need+=(python3-venv python3-setuptools)
/usr/bin/python3 -c 'import numba' 2>/dev/null || need+=(python3-numba)
# The benchmarks' peers and diagrams (bench/).
[ -f /usr/include/boost/numeric/odeint.hpp ] || need+=(libboost-dev)
[ -f /usr/include/gsl/gsl_odeiv2.h ] || need+=(libgsl-dev)
# The number types of the modern face's tests: __float128 by libquadmath (GCC's), Boost's
# Multiprecision and autodiff (libboost-dev, above).
[ -f "$(gcc -print-file-name=include/quadmath.h)" ] || need+=(libgcc-12-dev)
# Extended precision: Boost.Multiprecision's mpfr_float on Debian's MPFR.
[ -f /usr/include/mpfr.h ] || need+=(libmpfr-dev)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
# The fuzz targets: clang 14 and its libFuzzer runtime.
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a' >/dev/null ||
  need+=(libclang-rt-14-dev)
# The per-cell profiles of the work-precision sweep (bench/profile.py) name inlined code with
# clang's llvm-symbolizer.
command -v llvm-symbolizer >/dev/null || need+=(llvm)
# The user guide and API reference (docs/), and the headless browser that tries the built guide.
command -v doxygen >/dev/null || need+=(doxygen)
command -v chromium >/dev/null || need+=(chromium)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi
