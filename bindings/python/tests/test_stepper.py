"""erk8.Stepper: one accepted step per call, the dense output of the last step, the same
numbers as solve, and a defined state after an exception in fun."""
import math

import numpy as np
import pytest


def harmonic(t, y):
    return [y[1], -y[0]]


def run(stepper):
    while stepper.step() == "running":
        pass
    return stepper


def test_steps_reach_the_end_as_solve_does(erk8):
    stepper = erk8.Stepper(harmonic, 0.0, [0.0, 1.0], 3.0, rtol=1e-8, atol=1e-10)
    assert (stepper.t, stepper.status, stepper.message) == (0.0, "running", "")
    ends = []
    while stepper.step() == "running":
        ends.append(stepper.t)
        assert stepper.t_old < stepper.t
        assert stepper.step_size == pytest.approx(stepper.t - stepper.t_old, rel=1e-15)
    assert stepper.status == "success" and stepper.t == 3.0
    assert stepper.message == "The end of the interval was reached."
    assert stepper.step() == "success" and stepper.t == 3.0
    r = erk8.solve(harmonic, (0.0, 3.0), [0.0, 1.0], rtol=1e-8, atol=1e-10)
    assert ends + [3.0] == r.t[1:].tolist()
    assert stepper.y.tolist() == r.y[:, -1].tolist()
    assert (stepper.nfev, stepper.nstep, stepper.naccept, stepper.nreject) == \
        (r.nfev, r.nstep, r.naccept, r.nreject)


def test_dense_output_of_the_last_step(erk8):
    stepper = erk8.Stepper(harmonic, 0.0, [0.0, 1.0], 10.0, rtol=1e-10, atol=1e-12)
    with pytest.raises(ValueError, match="no step taken"):
        stepper.dense(0.0)
    for _ in range(3):
        stepper.step()
    before = stepper.nfev
    middle = (stepper.t_old + stepper.t) / 2
    np.testing.assert_allclose(stepper.dense(middle), [math.sin(middle), math.cos(middle)],
                               atol=1e-10)
    times = np.linspace(stepper.t_old, stepper.t, 5)
    assert stepper.dense(times).shape == (2, 5)
    np.testing.assert_allclose(stepper.dense(times), [np.sin(times), np.cos(times)], atol=1e-10)
    assert stepper.nfev == before + 3  # prepared once per step
    with pytest.raises(ValueError, match="outside the step"):
        stepper.dense(stepper.t + 1.0)


def test_y_is_a_copy(erk8):
    stepper = erk8.Stepper(harmonic, 0.0, [0.0, 1.0], 1.0)
    y = stepper.y
    stepper.step()
    assert y.tolist() == [0.0, 1.0] and stepper.y.tolist() != [0.0, 1.0]


def test_failure_and_options(erk8):
    stepper = run(erk8.Stepper(lambda t, y: y * y, 0.0, [1.0], 2.0, max_steps=5, safety=0.8))
    assert stepper.status == "step_limit"
    assert stepper.message.startswith("More than max_steps = 5 steps")


class Fault(Exception):
    pass


def test_an_exception_in_fun_propagates_and_retires_the_stepper(erk8):
    calls = []

    def fun(t, y):
        calls.append(t)
        if len(calls) == 15:
            raise Fault()
        return [-y[0]]
    stepper = erk8.Stepper(fun, 0.0, [1.0], 1.0)
    with pytest.raises(Fault):
        run(stepper)
    for use in (stepper.step, lambda: stepper.dense(stepper.t)):
        with pytest.raises(RuntimeError, match="make a new one"):
            use()


def test_an_exception_at_the_start_propagates(erk8):
    def fun(t, y):
        raise Fault()
    with pytest.raises(Fault):
        erk8.Stepper(fun, 0.0, [1.0], 1.0)


def test_dense_after_a_failed_step_is_the_last_step_or_refused(erk8):
    def fun(t, y):
        return [math.nan if t > 0.5 else -y[0]]
    asking, silent = (erk8.Stepper(fun, 0.0, [1.0], 1.0) for _ in range(2))
    while asking.step() == "running":
        middle = (asking.t_old + asking.t) / 2
        last = asking.dense(middle)
        silent.step()
    assert silent.step() == asking.status != "success"
    assert asking.dense(middle).tolist() == last.tolist()
    assert last[0] == pytest.approx(math.exp(-middle), rel=1e-6)
    with pytest.raises(RuntimeError, match="no longer at hand"):
        silent.dense(middle)


def test_dense_after_a_stiff_stop_starts_at_the_stop(erk8):
    stepper = run(erk8.Stepper(lambda t, y: -1e6 * (y - math.cos(t)), 0.0, [0.0], 1.0,
                               stiffness_period=1, stop_when_stiff=True))
    assert stepper.status == "stiff"
    assert stepper.dense(stepper.t).tolist() == stepper.y.tolist()
