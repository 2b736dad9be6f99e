"""Cost of one right-hand-side call in erk8.solve from Python, against a plain loop that calls
the same Python function as often: the floor for any solver that calls back into Python.

Run: PYTHONPATH=build/bindings/python/module /usr/bin/python3 bench/python_overhead.py
"""
import time

import numpy as np

import erk8

EPS = 1.0e-3


def oscillator_list(t, y):
    return [y[1], ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS]


def oscillator_array(t, y):
    return np.array([y[1], ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS])


def best_of(repeats, run):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def measure(fun, repeats):
    y0 = np.array([2.0, 0.0])
    solve = lambda: erk8.solve(fun, (0.0, 2.0), y0, rtol=1e-9, atol=1e-9)
    calls = solve().nfev

    def floor():
        y = y0.copy()
        for _ in range(calls):
            fun(0.5, y)
    return calls, best_of(repeats, solve), best_of(repeats, floor)


def main():
    print(f"{'fun returns':<12} {'calls':>6} {'solve ns/call':>14} {'loop ns/call':>13} "
          f"{'ratio':>6}")
    for name, fun in (("list", oscillator_list), ("ndarray", oscillator_array)):
        calls, solved, looped = measure(fun, repeats=15)
        print(f"{name:<12} {calls:>6} {solved / calls * 1e9:>14.0f} {looped / calls * 1e9:>13.0f} "
              f"{solved / looped:>6.2f}")


if __name__ == "__main__":
    main()
