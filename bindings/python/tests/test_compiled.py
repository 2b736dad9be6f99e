"""Compiled right-hand sides in erk8.solve: user_data from params, the C signature checked, a
nonzero return, events, and other Python threads running during the solve."""
import _thread
import ctypes
import threading

import numpy as np
import pytest
from numba import cfunc, types

from compiled_functions import SIGNATURE, WITH_PARAMS, oscillator_numba, stops_past, \
    stops_past_wide, van_der_pol, van_der_pol_python

TOLERANCES = dict(rtol=1e-10, atol=1e-12)


def test_params_are_the_user_data_as_args_are_for_python(erk8):
    compiled = erk8.solve(van_der_pol, (0.0, 3.0), [2.0, 0.0], params=np.array([1.5]),
                          t_eval=[1.0, 3.0], **TOLERANCES)
    python = erk8.solve(van_der_pol_python, (0.0, 3.0), [2.0, 0.0], params=[1.5],
                        t_eval=[1.0, 3.0], **TOLERANCES)
    assert compiled.y.tolist() == python.y.tolist()
    assert compiled.nfev == python.nfev


def test_a_nonzero_return_raises_with_the_c_face_message(erk8):
    with pytest.raises(RuntimeError, match=r"The right-hand side returned 7 at t = 0\.[0-9]+ and "
                                           r"so ended the integration\."):
        erk8.solve(stops_past, (0.0, 1.0), [1.0], params=[0.5])


def test_an_intptr_result_is_read_whole(erk8):
    with pytest.raises(RuntimeError, match="The right-hand side returned 8589934599 at t = 0\\."):
        erk8.solve(stops_past_wide, (0.0, 1.0), [1.0], params=[0.5])
    stopped = erk8.ensemble(stops_past_wide, (0.0, 1.0), [[1.0], [1.0]],
                            params=[[0.5], [2.0]])
    assert stopped.status_name == ["stopped", "success"]
    assert "returned 8589934599" in stopped.message[0]


def test_a_stepper_refuses_a_compiled_fun(erk8):
    with pytest.raises(TypeError, match="Stepper takes a Python callable"):
        erk8.Stepper(oscillator_numba, 0.0, [2.0, 0.0], 1.0)


def test_events_of_python_functions_with_a_compiled_fun(erk8):
    half = lambda t, y: y[0] - 0.5  # noqa: E731
    half.terminal = True
    r = erk8.solve(stops_past, (0.0, 2.0), [1.0], params=[10.0], events=half, **TOLERANCES)
    assert r.status == 1
    assert r.t_events[0][0] == pytest.approx(np.log(2.0), abs=1e-9)


def ctypes_function(restype, *argtypes):
    return ctypes.CFUNCTYPE(restype, *argtypes)(lambda *a: 0)


DOUBLE_P = ctypes.POINTER(ctypes.c_double)


@pytest.mark.parametrize("fun, shown", [
    (ctypes_function(None, ctypes.c_double, DOUBLE_P, DOUBLE_P, ctypes.c_size_t, ctypes.c_void_p),
     "None f(c_double, LP_c_double, LP_c_double, c_ulong, c_void_p)"),
    (ctypes_function(ctypes.c_int, ctypes.c_double, DOUBLE_P, DOUBLE_P, ctypes.c_size_t),
     "c_int f(c_double, LP_c_double, LP_c_double, c_ulong)"),
    (ctypes_function(ctypes.c_int, ctypes.c_float, DOUBLE_P, DOUBLE_P, ctypes.c_size_t,
                     ctypes.c_void_p), "c_int f(c_float, "),
    (cfunc(types.int32(types.float64, types.CPointer(types.int64), types.CPointer(types.float64),
                       types.uintp, types.voidptr))(lambda t, y, dydt, n, p: 0), "LP_c_long"),
])
def test_a_compiled_fun_of_another_signature_is_refused(erk8, fun, shown):
    with pytest.raises(TypeError, match="must have the C signature int f\\(double t") as caught:
        erk8.solve(fun, (0.0, 1.0), [1.0])
    assert shown in str(caught.value)


usleep = ctypes.CDLL(None).usleep
usleep.argtypes = [ctypes.c_uint]
usleep.restype = ctypes.c_int


@cfunc(WITH_PARAMS)
def waits_for_python(t, y, dydt, n, p):
    """Says it has started (p[1] = 1), then waits up to 10 s for a Python thread to set p[0]."""
    dydt[0] = -y[0]
    p[1] = 1.0
    waited = 0
    while p[0] == 0.0 and waited < 10000:
        usleep(1000)  # an outside call: p[0] is read anew each time
        waited += 1
    return 0 if p[0] != 0.0 else 1


def test_other_python_threads_run_during_a_compiled_solve(erk8):
    """A Python thread answers the right-hand side while it runs: a solve that held the GIL
    would leave it waiting, and its right-hand side would give up with a nonzero return."""
    flags = np.zeros(2)

    def answer():
        while flags[1] == 0.0:
            usleep(1000)
        flags[0] = 1.0

    thread = threading.Thread(target=answer)
    thread.start()
    try:
        r = erk8.solve(waits_for_python, (0.0, 1.0), [1.0], params=flags)
    finally:
        flags[0] = 1.0
        thread.join()
    assert r.success


def test_oscillator_through_numba_matches_the_python_callable(erk8):
    from conftest import PROGRAM_OPTIONS, oscillator
    compiled = erk8.solve(oscillator_numba, (0.0, 2.0), [2.0, 0.0], dense_output=True,
                          **PROGRAM_OPTIONS)
    python = erk8.solve(oscillator, (0.0, 2.0), [2.0, 0.0], dense_output=True, **PROGRAM_OPTIONS)
    assert compiled.t.tolist() == python.t.tolist() and compiled.y.tolist() == python.y.tolist()
    assert compiled.sol(1.2345).tolist() == python.sol(1.2345).tolist()


@cfunc(SIGNATURE)
def harmonic(t, y, dydt, n, user_data):
    dydt[0] = y[1]
    dydt[1] = -y[0]
    return 0


@pytest.mark.parametrize("events", [None, lambda t, y: 2.0])
def test_ctrl_c_stops_a_compiled_solve(erk8, events):
    """Ctrl-C (simulated) 0.2 s into a solve of some seconds raises KeyboardInterrupt, with the
    GIL released and with it held for Python events."""
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            erk8.solve(harmonic, (0.0, 1e9), [0.0, 1.0], max_steps=10**12, events=events,
                       **TOLERANCES)
    finally:
        timer.cancel()
