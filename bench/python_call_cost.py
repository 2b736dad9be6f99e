"""Time per right-hand-side evaluation of erk8.solve from Python when fun is implemented in C
(np.subtract: y' = t - y), where the solver's own work per call, such as its check for signals,
weighs most; and the check itself, PyErr_CheckSignals, against a C-API call that does nothing
(PyGILState_Check), both through ctypes. Prints the fastest of seven runs. To compare two builds
of the module, run it alternately with each on PYTHONPATH:

  for k in 1 2 3; do for m in build-a build-b; do
    PYTHONPATH=$m/bindings/python/module /usr/bin/python3 bench/python_call_cost.py; done; done
"""
import ctypes
import time

import numpy as np

import erk8


def fastest_ns(run, count):
    best = float("inf")
    for _ in range(7):
        start = time.perf_counter()
        run()
        best = min(best, (time.perf_counter() - start) / count)
    return best * 1e9


def c_api_call_ns(name):
    function = getattr(ctypes.pythonapi, name)
    function.restype, function.argtypes = ctypes.c_int, []
    count = 1_000_000

    def calls():
        for _ in range(count):
            function()
    return fastest_ns(calls, count)


def main():
    nfev = erk8.solve(np.subtract, (0.0, 100.0), [1.0], max_step=1e-3, max_steps=10**9).nfev
    per_evaluation = fastest_ns(
        lambda: erk8.solve(np.subtract, (0.0, 100.0), [1.0], max_step=1e-3, max_steps=10**9),
        nfev)
    print(f"{erk8.__file__}: {per_evaluation:.1f} ns per evaluation ({nfev} evaluations)")
    print(f"through ctypes: PyErr_CheckSignals {c_api_call_ns('PyErr_CheckSignals'):.1f} ns, "
          f"PyGILState_Check {c_api_call_ns('PyGILState_Check'):.1f} ns per call")


if __name__ == "__main__":
    main()
