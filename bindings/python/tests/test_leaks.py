"""No references or memory are left behind by 10^4 rounds of solves, steppers and failures."""
import gc
import os
import sys

import numpy as np
import pytest

ROUNDS = 10_000


class Fault(Exception):
    pass


def decay(t, y, rate):
    return -rate * y


def as_list(t, y, rate):
    return [-rate * y[0]]


def faulty(t, y, rate):
    raise Fault()


def one_round(erk8, y0, args):
    """Every path through the module once: results with and without output points and dense
    output, a stepper with dense output, an exception in fun, invalid input, a wrong shape."""
    r = erk8.solve(decay, (0.0, 1.0), y0, t_eval=[0.5, 1.0], dense_output=True, args=args)
    r.sol([0.25, 0.75])
    erk8.solve(as_list, (0.0, 1.0), y0, args=args)
    stepper = erk8.Stepper(decay, 0.0, y0, 1.0, args=args)
    stepper.step()
    stepper.dense(stepper.t)
    for fun, y, error in ((faulty, y0, Fault), (decay, [np.nan], ValueError),
                          (lambda t, y, rate: [1.0, 2.0], y0, ValueError)):
        with pytest.raises(error):
            erk8.solve(fun, (0.0, 1.0), y, args=args)


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_leak_over_many_rounds(erk8):
    y0 = np.array([1.0])
    rate = 1.5
    args = (rate,)
    watched = (decay, as_list, faulty, y0, rate, args)
    for _ in range(200):
        one_round(erk8, y0, args)
    gc.collect()
    references = [sys.getrefcount(x) for x in watched]
    before = resident_bytes()
    for _ in range(ROUNDS):
        one_round(erk8, y0, args)
    gc.collect()
    growth = resident_bytes() - before
    assert [sys.getrefcount(x) for x in watched] == references
    # A leak of one small array per round would be well above 1 MiB.
    assert growth < 1 << 20, f"resident memory grew by {growth} bytes"
