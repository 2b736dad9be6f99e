"""erk8.solve on problems with closed-form solutions: output times and shapes, dense output,
extra arguments, the direction of integration and the statuses of failed runs."""
import math

import numpy as np
import pytest


def decay(t, y, rate=1.0):
    return -rate * y


def harmonic(t, y):
    return [y[1], -y[0]]


def test_steps_are_the_output_without_t_eval(erk8):
    r = erk8.solve(decay, (0.0, 1.0), [1.0, 2.0], rtol=1e-10, atol=1e-12)
    assert r.status == 0 and r.success and r.status_name == "success"
    assert r.message == "The end of the interval was reached."
    assert r.t.shape == (r.naccept + 1,) and r.y.shape == (2, r.naccept + 1)
    assert r.t[0] == 0.0 and r.t[-1] == 1.0 and np.all(np.diff(r.t) > 0)
    np.testing.assert_array_equal(r.y[:, 0], [1.0, 2.0])
    np.testing.assert_allclose(r.y, np.exp(-r.t) * [[1.0], [2.0]], rtol=1e-9)
    assert r.sol is None and r.t_events is None and r.y_events is None  # no events asked
    assert r.nstep == r.naccept + r.nreject and r.nfev > 12 * r.naccept


def test_t_eval_gives_those_points_backwards_too(erk8):
    t_eval = [2 * math.pi, 5.0, 3.0, 0.5, 0.0]
    r = erk8.solve(harmonic, (2 * math.pi, 0.0), [0.0, 1.0], t_eval=t_eval, rtol=1e-10,
                   atol=1e-12)
    assert r.status == 0
    np.testing.assert_array_equal(r.t, t_eval)
    np.testing.assert_allclose(r.y, [np.sin(r.t), np.cos(r.t)], atol=1e-9)


@pytest.mark.parametrize("t_eval", [None, [0.0, 0.5, 1.0]])
def test_dense_output_on_scalars_and_arrays(erk8, t_eval):
    r = erk8.solve(harmonic, (0.0, 3.0), [0.0, 1.0], t_eval=t_eval, dense_output=True,
                   rtol=1e-10, atol=1e-12)
    assert (r.sol.t_min, r.sol.t_max) == (0.0, 3.0)
    assert r.sol(1.25).shape == (2,)
    np.testing.assert_allclose(r.sol(1.25), [math.sin(1.25), math.cos(1.25)], atol=1e-9)
    times = np.linspace(0.0, 3.0, 31)
    assert r.sol(times).shape == (2, 31)
    np.testing.assert_allclose(r.sol(times), [np.sin(times), np.cos(times)], atol=1e-9)
    assert r.sol([]).shape == (2, 0)
    if t_eval is not None:
        # The output points come from the same interpolants.
        np.testing.assert_array_equal(r.sol(r.t[1:]), r.y[:, 1:])
    with pytest.raises(ValueError, match="outside the solution from 0 to 3"):
        r.sol(3.5)
    with pytest.raises(ValueError, match="1-dimensional"):
        r.sol([[1.0]])


def test_dense_output_of_an_empty_interval(erk8):
    r = erk8.solve(decay, (1.0, 1.0), [3.0], dense_output=True)
    assert r.status == 0 and r.naccept == 0
    np.testing.assert_array_equal(r.t, [1.0])
    np.testing.assert_array_equal(r.y, [[3.0]])
    np.testing.assert_array_equal(r.sol(1.0), [3.0])


def test_args_reach_fun(erk8):
    r = erk8.solve(decay, (0.0, 1.0), [1.0], args=(3.0,), t_eval=[1.0], rtol=1e-10, atol=1e-12)
    assert r.y[0, 0] == pytest.approx(math.exp(-3.0), rel=1e-9)


@pytest.mark.parametrize("returns", [
    lambda y: [-y[0], -y[1]],                    # list of NumPy floats
    lambda y: (-float(y[0]), -float(y[1])),      # tuple of floats
    lambda y: -y,                                # float64 array
    lambda y: (-y).astype(np.float32),           # float32 array
    lambda y: np.array([[-y[0]], [-y[1]]])[:, 0],  # strided view
])
def test_fun_may_return_any_real_sequence(erk8, returns):
    r = erk8.solve(lambda t, y: returns(y), (0.0, 1.0), [1.0, 2.0], t_eval=[1.0])
    assert r.status == 0
    np.testing.assert_allclose(r.y[:, 0], np.exp(-1.0) * np.array([1.0, 2.0]), rtol=1e-5)


@pytest.mark.parametrize("keep", [
    lambda y: y, lambda y: y[:1], lambda y: memoryview(y), lambda y: np.asarray(y)])
def test_what_fun_keeps_of_y_never_changes(erk8, keep):
    kept = []

    def fun(t, y):
        kept.append((keep(y), y[0]))
        return -y
    r = erk8.solve(fun, (0.0, 1.0), [1.0])
    assert len(kept) == r.nfev
    assert [k[0] for k, _ in kept] == [value for _, value in kept]


def test_fun_may_alter_y(erk8):
    def fun(t, y):
        slope = -y
        y[0] = np.nan
        y.flags.writeable = False
        return slope
    plain = erk8.solve(decay, (0.0, 1.0), [1.0])
    altered = erk8.solve(fun, (0.0, 1.0), [1.0])
    np.testing.assert_array_equal(altered.y, plain.y)


@pytest.mark.parametrize("fun, options, name, message", [
    (lambda t, y: y * y, {}, "step_too_small", "The step size became too small at t = 1.0"),
    (lambda t, y: y * y, {"max_steps": 5}, "step_limit", "More than max_steps = 5 steps"),
    (lambda t, y: [math.inf], {}, "nonfinite", "The right-hand side gave a non-finite derivative"
     " at t = 0."),
    # Trial steps that meet the NaN are rejected until the step is too small: the cause is named.
    (lambda t, y: [math.nan] if t > 0.5 else [1.0], {}, "nonfinite",
     "Trial steps from t = 0.4999"),
])
def test_failures_end_with_status_minus_one(erk8, fun, options, name, message):
    r = erk8.solve(fun, (0.0, 2.0), [1.0], **options)
    assert (r.status, r.success, r.status_name) == (-1, False, name)
    assert r.message.startswith(message)
    assert r.y.shape == (1, r.t.size)


def test_stiffness_is_reported_or_ends_the_run(erk8):
    from conftest import oscillator
    reported = erk8.solve(oscillator, (0.0, 0.5), [2.0, 0.0], stiffness_period=1)
    assert reported.status == 0 and reported.stiff_at > 0.0
    stopped = erk8.solve(oscillator, (0.0, 0.5), [2.0, 0.0], stiffness_period=1,
                         stop_when_stiff=True)
    assert (stopped.status, stopped.status_name) == (-1, "stiff")
    assert stopped.t[-1] == pytest.approx(reported.stiff_at)


def test_guarded_error_keeps_y_cos_t_near_the_tolerance(erk8):
    # The fifth-order estimate of the one component passes through zero; at this tolerance the
    # default estimate accepts steps far too large.
    exact = math.exp(math.sin(20.0))
    ratios = []
    for guarded in (False, True):
        r = erk8.solve(lambda t, y: y * math.cos(t), (0.0, 20.0), [1.0], rtol=1e-11, atol=1e-11,
                       guarded_error=guarded)
        ratios.append(abs(r.y[0, -1] - exact) / (1.0 + exact) / 1e-11)
    assert ratios[0] > 10.0 and ratios[1] <= 10.0


def test_controller_keywords_change_the_steps(erk8):
    base = erk8.solve(decay, (0.0, 10.0), [1.0])
    capped = erk8.solve(decay, (0.0, 10.0), [1.0], max_step=0.5, first_step=0.01, safety=0.5)
    assert capped.naccept > base.naccept and capped.t[1] == 0.01
    assert np.all(np.diff(capped.t) <= 0.5 + 1e-15)


class Fault(Exception):
    pass


def test_exceptions_in_fun_propagate_unchanged(erk8):
    fault = Fault("in fun")
    calls = []

    def fun(t, y):
        calls.append(t)
        if len(calls) == 20:
            raise fault
        return -y
    with pytest.raises(Fault) as caught:
        erk8.solve(fun, (0.0, 1.0), [1.0], dense_output=True)
    assert caught.value is fault and len(calls) == 20
