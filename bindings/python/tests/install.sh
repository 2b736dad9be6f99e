#!/usr/bin/env bash
# Installs the component python of the build into a scratch prefix, checks that it holds the
# package erk8 and nothing else, and imports it from a fresh interpreter outside the build tree.
# Usage: install.sh BUILD_DIR PYTHON_INSTALL_DIR WORKDIR PYTHON
set -euo pipefail
build=$1 site=$2 work=$3 python=$4
check=$(cd "$(dirname "$0")" && pwd)/check_installed.py
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --component python --prefix "$work/prefix" >"$work/install.log"
if (cd "$work/prefix" && find . -type f) | grep -v "^\./$site/erk8/"; then
  echo "FAILED: the component python installs files outside the package erk8"; exit 1
fi
compgen -G "$work/prefix/$site/erk8/_erk8*.so" >/dev/null || { echo "FAILED: no module"; exit 1; }
cd "$work"
env -u PYTHONPATH PYTHONPATH="$work/prefix/$site" "$python" "$check" "$work/prefix/$site/erk8"
