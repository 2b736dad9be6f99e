"""Time per right-hand-side evaluation of erk8.solve from Python when fun is implemented in C
(np.subtract: y' = t - y), where the solver's own work per call, such as its check for signals,
weighs most. Prints the fastest of seven runs in ns per evaluation. To compare two builds of the
module, run it alternately with each on PYTHONPATH:

  for k in 1 2 3; do for m in build-a build-b; do
    PYTHONPATH=$m/bindings/python/module /usr/bin/python3 bench/python_call_cost.py; done; done
"""
import time

import numpy as np

import erk8


def main():
    best = float("inf")
    for _ in range(7):
        start = time.perf_counter()
        r = erk8.solve(np.subtract, (0.0, 100.0), [1.0], max_step=1e-3, max_steps=10**9)
        best = min(best, (time.perf_counter() - start) / r.nfev)
    print(f"{erk8.__file__}: {best * 1e9:.1f} ns per evaluation ({r.nfev} evaluations)")


if __name__ == "__main__":
    main()
