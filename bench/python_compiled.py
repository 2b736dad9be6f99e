"""Compiled right-hand sides from Python against the C++ face, in one interleaved run: time per
evaluation of erk8.solve on the relaxation oscillator and on a spring chain of 64 components,
each with a Numba cfunc and with a C function (bench/python_rhs.c, through ctypes), and the
members per second of the 10,000-member Arenstorf sweep through erk8.ensemble with a Numba cfunc
on the same threads. Each Numba function runs in two forms: with an int32 result, and in the
Python guide's fast form, an intptr_t result and NumPy's error model. Each round times the C++
face (bench/python_reference) and Python on the same work, in turn first; the ratios are
Python's cost over C++'s per round, and checksums show that both computed the same numbers.
With --entries (x86-64) the oscillator also runs in C behind copies of a Numba cfunc's C entry
point (bench/python_entry.S): as Numba makes it, and with sub/add for its push/pop.

Run (from the source tree, after building with -DRELAX_PYTHON=ON):
  PYTHONPATH=build/bindings/python/module /usr/bin/python3 bench/python_compiled.py \\
      --build build [--rounds 7] [--threads 4] [--best-of 1] [--entries] [--quick]
"""
import ctypes
import argparse
import math
import os
import subprocess
import tempfile
import time

import numpy as np
from numba import cfunc, types

import erk8

SIGNATURE = types.int32(types.float64, types.CPointer(types.float64),
                        types.CPointer(types.float64), types.uintp, types.voidptr)
WIDE = types.intp(*SIGNATURE.args)
EPS = 1.0e-3
ALPHA, BETA = 0.25, 1.0  # the chain's springs, as bench/problems.hpp
MU = 0.012277471
PERIOD = 17.0652165601579625588917206249


def oscillator(t, y, dydt, n, user_data):
    dydt[0] = y[1]
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS
    return 0


def chain(t, y, dydt, n, user_data):
    particles = n // 2
    for j in range(particles):
        dydt[j] = y[particles + j]
    r = y[0]
    left = r + ALPHA * r * r + BETA * r * r * r
    for j in range(particles):
        r = (y[j + 1] if j + 1 < particles else 0.0) - y[j]
        right = r + ALPHA * r * r + BETA * r * r * r
        dydt[particles + j] = right - left
        left = right
    return 0


def arenstorf(t, y, dydt, n, user_data):
    """examples/orbit.hpp's ThreeBody, its operations in the same order."""
    earth = 1.0 - MU
    r1sq = (y[0] + MU) * (y[0] + MU) + y[1] * y[1]
    r2sq = (y[0] - earth) * (y[0] - earth) + y[1] * y[1]
    d1 = r1sq * math.sqrt(r1sq)
    d2 = r2sq * math.sqrt(r2sq)
    dydt[0] = y[2]
    dydt[1] = y[3]
    dydt[2] = y[0] + 2.0 * y[3] - earth * (y[0] + MU) / d1 - MU * (y[0] - earth) / d2
    dydt[3] = y[1] - 2.0 * y[2] - earth * y[1] / d1 - MU * y[1] / d2
    return 0


def compiled(function):
    """The Numba cfuncs of function: with an int32 result, and in the fast form."""
    return cfunc(SIGNATURE)(function), cfunc(WIDE, error_model="numpy")(function)


def chain_start(particles):
    """The chain at rest, displaced by a wave (math.sin: the C library's, as std::sin)."""
    y0 = np.zeros(2 * particles)
    for j in range(particles):
        y0[j] = 0.1 * math.sin(0.5 * (j + 1))
    return y0


def time_solves(fun, t1, y0, repeats):
    """seconds, nfev and checksum as python_reference prints them."""
    nfev, total = 0, 0.0
    start = time.perf_counter()
    for _ in range(repeats):
        r = erk8.solve(fun, (0.0, t1), y0, rtol=1e-9, atol=1e-9, t_eval=[t1])
        nfev += r.nfev
        s = 0.0
        for v in r.y[:, -1]:
            s += v
        total += s
    return time.perf_counter() - start, nfev, total


def time_ensemble(fun, y0s, threads):
    start = time.perf_counter()
    e = erk8.ensemble(fun, (0.0, PERIOD), y0s, rtol=1e-10, atol=1e-10, threads=threads)
    seconds = time.perf_counter() - start
    total = 0.0
    for row in e.y:
        for v in row:
            total += v
    return seconds, int(e.nfev.sum()), total


def timed_pair(cxx, python, k, best_of):
    """Both sides' fastest of best_of alternating runs, round k's first side in turn: a run that
    the machine's other work slowed counts no more than one that it did not."""
    runs = {cxx: [], python: []}
    for j in range(best_of):
        for side in ((cxx, python) if (k + j) % 2 == 0 else (python, cxx)):
            runs[side].append(side())
    return min(runs[cxx]) + min(runs[python])


def reference(program, *arguments):
    out = subprocess.run([program, *map(str, arguments)], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), int(out[1]), float.fromhex(out[2])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build", help="the build tree")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--best-of", type=int, default=1,
                        help="runs of each side in a round, of which the fastest counts")
    parser.add_argument("--entries", action="store_true",
                        help="the oscillator in C behind copies of Numba's C entry point too")
    parser.add_argument("--quick", action="store_true", help="small sizes, one round")
    a = parser.parse_args()
    if a.best_of < 1:
        parser.error("--best-of must be at least 1")
    program = os.path.join(a.build, "bench", "python_reference")
    library = ctypes.CDLL(os.path.join(a.build, "bench", "libpython_rhs.so"))
    c_oscillator = ctypes.cast(library.oscillator, erk8.RHS_SIGNATURE)
    c_chain = ctypes.cast(library.chain, erk8.RHS_SIGNATURE)
    rounds = 1 if a.quick else a.rounds
    repeats, chain_repeats, members = (5, 1, 200) if a.quick else (400, 200, 10000)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "y0s")
        subprocess.run([program, "y0s", str(members), path], check=True)
        y0s = np.fromfile(path).reshape(members, 4)
    numba_oscillator, fast_oscillator = compiled(oscillator)
    numba_chain, fast_chain = compiled(chain)
    numba_arenstorf, fast_arenstorf = compiled(arenstorf)
    time_solves(numba_oscillator, 2.0, [2.0, 0.0], 1)  # compiles nothing, warms the caches
    work = {}
    for kind, osc, springs in (("Numba", numba_oscillator, numba_chain),
                               ("Numba fast", fast_oscillator, fast_chain),
                               ("C", c_oscillator, c_chain)):
        work[f"oscillator {kind}"] = (
            lambda: reference(program, "oscillator", repeats),
            lambda f=osc: time_solves(f, 2.0, np.array([2.0, 0.0]), repeats))
        work[f"chain64 {kind}"] = (
            lambda: reference(program, "chain", 32, chain_repeats),
            lambda f=springs: time_solves(f, 100.0, chain_start(32), chain_repeats))
    if a.entries:
        for kind in ("push_pop", "sub_add"):
            work[f"oscillator C {kind}"] = (
                lambda: reference(program, "oscillator", repeats),
                lambda f=ctypes.cast(getattr(library, f"entry_{kind}"), erk8.RHS_SIGNATURE):
                    time_solves(f, 2.0, np.array([2.0, 0.0]), repeats))
    for kind, fun in (("", numba_arenstorf), (" fast", fast_arenstorf)):
        work[f"arenstorf sweep{kind}"] = (
            lambda: reference(program, "ensemble", members, a.threads),
            lambda f=fun: time_ensemble(f, y0s, a.threads))
    ratios = {name: [] for name in work}
    load = os.getloadavg()[0]
    print(f"{'round':>5} {'problem':<22} {'C++':>10} {'Python':>10} {'ratio':>6}  unit")
    for k in range(rounds):
        for name, (cxx, python) in work.items():
            c_seconds, c_nfev, c_sum, p_seconds, p_nfev, p_sum = timed_pair(cxx, python, k,
                                                                           a.best_of)
            if (c_nfev, c_sum) != (p_nfev, p_sum):
                raise SystemExit(f"{name}: C++ and Python differ: {c_nfev} {c_sum!r} against "
                                 f"{p_nfev} {p_sum!r}")
            if name.startswith("arenstorf sweep"):
                c_rate, p_rate, unit = members / c_seconds, members / p_seconds, "members/s"
                ratio = c_rate / p_rate
            else:
                c_rate, p_rate, unit = c_seconds / c_nfev * 1e9, p_seconds / p_nfev * 1e9, \
                    "ns/evaluation"
                ratio = p_rate / c_rate
            ratios[name].append(ratio)
            print(f"{k + 1:>5} {name:<22} {c_rate:>10.1f} {p_rate:>10.1f} {ratio:>6.3f}  {unit}",
                  flush=True)
    print("\nPython's cost over the C++ face's (time per evaluation, or inverse throughput), "
          f"load average {load:.1f} before and {os.getloadavg()[0]:.1f} after:")
    for name, values in ratios.items():
        print(f"  {name:<22} median {sorted(values)[len(values) // 2]:.3f}, "
              f"range {min(values):.3f} ... {max(values):.3f} over {len(values)} rounds")


if __name__ == "__main__":
    main()
