"""Run by the install tests from a fresh interpreter: erk8 comes from the given folder, carries its
type information and solves."""
import sys
from pathlib import Path

import erk8

package = Path(erk8.__file__).parent
assert package == Path(sys.argv[1]).resolve(), f"erk8 imported from {package}, not {sys.argv[1]}"
for name in ("py.typed", "_erk8.pyi"):
    assert (package / name).is_file(), f"{name} is not installed with erk8"
r = erk8.solve(lambda t, y: [-y[0]], (0.0, 1.0), [1.0], rtol=1e-10, atol=1e-12)
assert r.success and abs(r.y[0, -1] - 0.36787944117144233) < 1e-10, r
print("erk8", erk8.__version__, "imports from", package, "and solves")
