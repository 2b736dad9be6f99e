"""Refused input: the C++ face's ValueError messages, and wrong shapes, kinds and callables."""
import numpy as np
import pytest


def decay(t, y):
    return -y


@pytest.mark.parametrize("arguments, problems", [
    (dict(rtol=-1.0), ["rtol = -1: must be finite and >= 0"]),
    (dict(atol=[1e-6, 1e-6, 1e-6]), ["atol has 3 values: give 1 or one per component (2)"]),
    (dict(max_steps=0, first_step=-0.1),
     ["max_steps = 0: must be > 0", "first_step = -0.1: points against the direction"]),
    (dict(max_step=0.0), ["max_step = 0: must be > 0"]),
    (dict(t_eval=[0.5, 0.2]), ["t_eval[1] = 0.2: not monotone"]),
    (dict(t_eval=[2.0]), ["t_eval[0] = 2: outside the interval from t0 = 0 to t1 = 1"]),
    (dict(y0=[1.0, np.nan]), ["y0[1] = nan: must be finite"]),
    (dict(y0=[]), ["y0 is empty"]),
    (dict(t_span=(0.0, np.inf)), ["t1 = inf: must be finite"]),
    (dict(beta=0.5, stiffness_period=-1),
     ["beta = 0.5: must lie in [0, 0.2]", "stiffness_period = -1: must be >= 0"]),
])
def test_invalid_input_raises_the_cxx_message(erk8, arguments, problems):
    call = dict(fun=decay, t_span=(0.0, 1.0), y0=[1.0, 2.0])
    call.update(arguments)
    with pytest.raises(ValueError) as caught:
        erk8.solve(**call)
    count = f"{len(problems)} problem{'s' if len(problems) > 1 else ''}"
    assert str(caught.value).startswith(f"erk8: invalid input ({count}):")
    for problem in problems:
        assert problem in str(caught.value)


@pytest.mark.parametrize("arguments, error, message", [
    (dict(fun=None), TypeError, "fun must be callable"),
    (dict(y0=[[1.0, 2.0]]), ValueError, "y0 must be 1-dimensional; it has shape (1, 2)"),
    (dict(y0=3.0), ValueError, "y0 must be 1-dimensional; it has shape ()"),
    (dict(y0=["a", "b"]), TypeError, "y0 must be real numbers, not an array of dtype <U1"),
    (dict(y0=[1j, 2.0]), TypeError, "dtype complex128"),
    (dict(y0=[1.0, [2.0]]), TypeError, "y0 must be real numbers, not list"),
    (dict(t_span=(0.0, 1.0, 2.0)), ValueError, "t_span must hold 2 values (t0, t1); it holds 3"),
    (dict(t_span="ab"), TypeError, "t_span must be real numbers"),
    (dict(rtol=[[1e-3]]), ValueError, "rtol must be a real number or 1-dimensional"),
    (dict(first_step=[0.1]), TypeError, "first_step must be a real number"),
    (dict(t_eval=0.5), ValueError, "t_eval must be 1-dimensional"),
    (dict(args=1.0), TypeError, "args must be a tuple of extra arguments for fun, not float"),
    (dict(tolerance=1e-3), TypeError, "unexpected keyword argument 'tolerance'"),
    (dict(stiffness_period=1.5), TypeError, "stiffness_period must be an integer, not float"),
    (dict(stop_when_stiff="yes"), TypeError, "stop_when_stiff must be True or False, not str"),
    (dict(guarded_error=1), TypeError, "guarded_error must be True or False, not int"),
    (dict(fun=lambda t, y: [1.0]), ValueError,
     "fun must return 2 values, one per component of y0; it returned shape (1,)"),
    (dict(fun=lambda t, y: np.ones((2, 1))), ValueError, "it returned shape (2, 1)"),
    (dict(y0=[1.0], fun=lambda t, y: [1.0, 2.0]), ValueError,
     "fun must return 1 value, as y0 has 1 component; it returned shape (2,)"),
    (dict(fun=lambda t, y: None), TypeError,
     "fun returned None: it must return the derivative, 2 values, one per component of y0 "
     "(is its return statement missing?)"),
    (dict(fun=lambda t, y: [1j, 0.0]), TypeError, "dtype complex128"),
    (dict(fun=lambda t, y: -y, args=(1.0,)), TypeError, "takes 2 positional arguments"),
])
def test_wrong_shapes_kinds_and_callables(erk8, arguments, error, message):
    call = dict(fun=decay, t_span=(0.0, 1.0), y0=[1.0, 2.0])
    call.update(arguments)
    with pytest.raises(error) as caught:
        erk8.solve(**call)
    assert message in str(caught.value)


def test_stepper_refuses_the_same_input(erk8):
    with pytest.raises(ValueError, match="rtol = -1: must be finite and >= 0"):
        erk8.Stepper(decay, 0.0, [1.0], 1.0, rtol=-1.0)
    with pytest.raises(TypeError, match="t_bound must be a real number"):
        erk8.Stepper(decay, 0.0, [1.0], "1")


def test_events_must_be_callables(erk8):
    with pytest.raises(TypeError, match="events must be a callable"):
        erk8.solve(decay, (0.0, 1.0), [1.0], events=3)





def stiff_decay(t, y):
    return [-1.0e5 * (y[0] - np.cos(t))]


def test_step_limit_of_a_stiff_problem_says_so(erk8):
    result = erk8.solve(stiff_decay, (0.0, 10.0), [1.0], max_steps=2000)
    assert result.status_name == "step_limit"
    assert (f"The problem appeared stiff from t = {result.stiff_at!r} on: a solver for stiff "
            "problems suits it.") in result.message
