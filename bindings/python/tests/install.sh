#!/usr/bin/env bash
# Installs the component python of the build into a scratch prefix, checks that it holds the
# package erk8 and nothing else, and imports it from a fresh interpreter outside the build tree.
# Usage: install.sh BUILD_DIR PYTHON_INSTALL_DIR WORKDIR PYTHON
set -euo pipefail
build=$1 site=$2 work=$3 python=$4
rm -rf "$work" && mkdir -p "$work"
cmake --install "$build" --component python --prefix "$work/prefix" >"$work/install.log"
package=$work/prefix/$site/erk8
(cd "$work/prefix" && find . -type f | sort) >"$work/files"
for file in __init__.py py.typed; do
  [ -f "$package/$file" ] || { echo "FAILED: $package/$file is missing"; exit 1; }
done
compgen -G "$package/_erk8*.so" >/dev/null || { echo "FAILED: no _erk8*.so in $package"; exit 1; }
if grep -v "^\./$site/erk8/" "$work/files"; then
  echo "FAILED: the component python installs files outside the package"; exit 1
fi
cd "$work"
env -u PYTHONPATH PYTHONPATH="$work/prefix/$site" "$python" - "$package" <<'PY'
import sys, erk8
assert erk8.__file__.startswith(sys.argv[1]), erk8.__file__
r = erk8.solve(lambda t, y: [-y[0]], (0.0, 1.0), [1.0], rtol=1e-10, atol=1e-12)
assert r.success and abs(r.y[0, -1] - 0.36787944117144233) < 1e-10, r
print("installed erk8", erk8.__version__, "imports and solves")
PY
