"""erk8.ensemble: each member as its own solve whatever the thread count, compiled or Python,
the arrays it returns, its errors, and Ctrl-C."""
import _thread
import threading

import numpy as np
import pytest

from compiled_functions import stops_past, van_der_pol, van_der_pol_python

SPAN = (0.0, 4.0)
GRID = [1.0, 2.5, 4.0]
TOLERANCES = dict(rtol=1e-9, atol=1e-9)
MEMBERS = 12
# Stiffness grows with mu, so the members' costs differ and the threads take them out of order.
PARAMS = np.linspace(0.5, 30.0, MEMBERS).reshape(MEMBERS, 1)
Y0S = np.column_stack([np.linspace(1.0, 2.5, MEMBERS), np.zeros(MEMBERS)])


def own_solves(erk8, fun):
    return [erk8.solve(fun, SPAN, Y0S[i], params=PARAMS[i], t_eval=GRID, **TOLERANCES)
            for i in range(MEMBERS)]


@pytest.mark.parametrize("fun, threads", [
    (van_der_pol, 1), (van_der_pol, 3), (van_der_pol, 0), (van_der_pol_python, 0)])
def test_members_are_their_own_solves(erk8, fun, threads):
    e = erk8.ensemble(fun, SPAN, Y0S, params=PARAMS, t_eval=GRID, threads=threads, **TOLERANCES)
    assert e.y.shape == (MEMBERS, 2) and e.y_eval.shape == (MEMBERS, 2, 3)
    assert e.t_eval.tolist() == GRID
    for i, r in enumerate(own_solves(erk8, fun)):
        assert e.y_eval[i].tolist() == r.y.tolist()
        assert e.y[i].tolist() == r.y[:, -1].tolist() and e.t[i] == SPAN[1]
        assert [e.nfev[i], e.nstep[i], e.naccept[i], e.nreject[i]] == \
            [r.nfev, r.nstep, r.naccept, r.nreject]
        assert (e.status[i], e.status_name[i], e.message[i], e.success[i]) == \
            (r.status, r.status_name, r.message, r.success)


def test_failed_members_keep_their_status_and_the_rest_solve(erk8):
    """Member 1 stops itself (nonzero return), member 2 runs out of steps."""
    e = erk8.ensemble(stops_past, (0.0, 1.0), np.ones((3, 1)), params=[[2.0], [0.5], [2.0]],
                      t_eval=[0.25, 1.0], threads=2)
    assert e.status_name == ["success", "stopped", "success"]
    assert e.status.tolist() == [0, -1, 0] and e.success.tolist() == [True, False, True]
    assert e.message[1].startswith("The right-hand side returned 7 at t = ")
    assert np.isnan(e.y[1]).all() and np.isnan(e.t[1]) and np.isnan(e.y_eval[1]).all()
    limited = erk8.ensemble(van_der_pol, SPAN, Y0S[:2], params=[[1.0], [1000.0]], max_steps=50)
    assert limited.status_name == ["success", "step_limit"]
    assert limited.y_eval is None


@pytest.mark.parametrize("fun", [van_der_pol, van_der_pol_python])
def test_a_member_whose_input_is_refused_is_an_error(erk8, fun):
    y0s = np.array([[1.0, 0.0], [np.nan, 0.0]])
    e = erk8.ensemble(fun, SPAN, y0s, params=PARAMS[:2])
    assert e.status_name == ["success", "error"] and e.status.tolist() == [0, -1]
    assert "y0[0] = nan: must be finite" in e.message[1]


def test_progress_rises_to_the_member_count(erk8):
    for fun in (van_der_pol, van_der_pol_python):
        seen = []
        erk8.ensemble(fun, SPAN, Y0S, params=PARAMS, threads=4,
                      progress=lambda done, count: seen.append((done, count)))
        assert seen[-1] == (MEMBERS, MEMBERS)
        assert [done for done, _ in seen] == sorted(set(done for done, _ in seen))


@pytest.mark.parametrize("arguments, error, message", [
    (dict(y0s=[1.0, 0.0]), ValueError, "y0s must be 2-dimensional, (members, n); it has shape (2,)"),
    (dict(params=PARAMS[:3]), ValueError, "params must have shape (members, p) = (12, p)"),
    (dict(fun=van_der_pol_python, params=PARAMS[:3]), ValueError, "params must have shape"),
    (dict(threads=-1), ValueError, "threads must be an integer >= 0, not -1"),
    (dict(rtol=-1.0), ValueError, "rtol = -1: must be finite and >= 0"),
    (dict(fun=None), TypeError, "fun must be callable"),
    (dict(events=lambda t, y: y[0]), TypeError, "unexpected keyword argument 'events'"),
])
def test_refused_input(erk8, arguments, error, message):
    call = dict(fun=van_der_pol, t_span=SPAN, y0s=Y0S, params=PARAMS)
    call.update(arguments)
    with pytest.raises(error) as caught:
        erk8.ensemble(**call)
    assert message in str(caught.value)


def test_an_exception_of_a_python_fun_ends_the_ensemble(erk8):
    calls = []

    def fails_in_member_3(t, y, p):
        if p[0] == 3.0:
            raise ZeroDivisionError("member 3")
        return [-y[0]]

    with pytest.raises(ZeroDivisionError, match="member 3"):
        erk8.ensemble(fails_in_member_3, (0.0, 1.0), np.ones((8, 1)),
                      params=np.arange(8.0).reshape(8, 1),
                      progress=lambda done, count: calls.append(done))
    assert calls == [1, 2, 3]


@pytest.mark.parametrize("fun", [van_der_pol, van_der_pol_python])
def test_ctrl_c_stops_the_whole_ensemble(erk8, fun):
    """Ctrl-C (simulated) 0.2 s in: KeyboardInterrupt, and most members never finish."""
    finished = []
    members = 4000 if fun is van_der_pol else 400
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            erk8.ensemble(fun, (0.0, 200.0), np.tile([2.0, 0.0], (members, 1)),
                          params=np.full((members, 1), 50.0), threads=2, **TOLERANCES,
                          progress=lambda done, count: finished.append(done))
    finally:
        timer.cancel()
    assert len(finished) < members // 2
