#!/usr/bin/env bash
# pip install --no-build-isolation of the source tree into a scratch virtual environment that sees
# the system's packages (NumPy), then an import from a fresh interpreter without PYTHONPATH.
# Usage: pip_install.sh SOURCE_DIR WORKDIR PYTHON
set -euo pipefail
source=$1 work=$2 python=$3
rm -rf "$work" && mkdir -p "$work"
"$python" -m venv --system-site-packages "$work/venv"
# setuptools' build folders go to the work folder, not into the source tree.
ERK8_SETUP_BUILD="$work/setup" CMAKE_BUILD_PARALLEL_LEVEL=4 \
  "$work/venv/bin/python" -m pip install --no-build-isolation --no-index "$source" >"$work/pip.log" 2>&1 ||
  { tail -30 "$work/pip.log"; exit 1; }
site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
cd "$work"
env -u PYTHONPATH "$work/venv/bin/python" "$source/bindings/python/tests/check_installed.py" "$site/erk8"
