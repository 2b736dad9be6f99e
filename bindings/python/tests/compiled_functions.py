"""Compiled right-hand sides for the tests: Numba cfuncs with the C face's signature (or its
intptr_t result), and a ctypes callback of erk8.RHS_SIGNATURE around a Python function."""
import erk8
from numba import cfunc, types

from conftest import EPS

SIGNATURE = types.int32(types.float64, types.CPointer(types.float64),
                        types.CPointer(types.float64), types.uintp, types.voidptr)
WITH_PARAMS = types.int32(types.float64, types.CPointer(types.float64),
                          types.CPointer(types.float64), types.uintp,
                          types.CPointer(types.float64))
WIDE = types.intp(*SIGNATURE.args)
WIDE_WITH_PARAMS = types.intp(*WITH_PARAMS.args)


@cfunc(SIGNATURE)
def oscillator_numba(t, y, dydt, n, user_data):
    """The program's right-hand side, its operations in the same order."""
    dydt[0] = y[1]
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS
    return 0


@cfunc(WIDE, error_model="numpy")
def oscillator_numba_wide(t, y, dydt, n, user_data):
    """The same with the faster form of the guide: an intptr_t result, NumPy's error model."""
    dydt[0] = y[1]
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS
    return 0


@erk8.RHS_SIGNATURE
def oscillator_ctypes(t, y, dydt, n, user_data):
    dydt[0] = y[1]
    dydt[1] = ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS
    return 0


@cfunc(WITH_PARAMS)
def van_der_pol(t, y, dydt, n, p):
    """y'' = p[0] (1 - y^2) y' - y: members of very different cost as p[0] grows."""
    dydt[0] = y[1]
    dydt[1] = p[0] * (1.0 - y[0] * y[0]) * y[1] - y[0]
    return 0


def van_der_pol_python(t, y, p):
    return [y[1], p[0] * (1.0 - y[0] * y[0]) * y[1] - y[0]]


@cfunc(WITH_PARAMS)
def stops_past(t, y, dydt, n, p):
    """y' = -y until t passes p[0], then the return value 7 ends the run."""
    dydt[0] = -y[0]
    return 7 if t > p[0] else 0


@cfunc(WIDE_WITH_PARAMS)
def stops_past_wide(t, y, dydt, n, p):
    """stops_past with a return value beyond 32 bits, 2**33 + 7."""
    dydt[0] = -y[0]
    return 2**33 + 7 if t > p[0] else 0
