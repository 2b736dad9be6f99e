#!/usr/bin/env bash
# Installs, with apt-get, what this project needs and a fresh machine may lack.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
bash tools/python.sh -c '' 2>/dev/null || need+=(python3 python3-mpmath)
# The fuzz targets: clang 14 and its libFuzzer runtime.
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a' >/dev/null ||
  need+=(libclang-rt-14-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi
