"""Events through the Python module: callables with `terminal` and `direction` attributes,
located on the dense output, against the zeros of sin t."""
import math

import numpy as np
import pytest


def harmonic(t, y):
    return [y[1], -y[0]]


def sine(t, y):
    return y[0]


def test_zeros_of_sine_with_each_direction(erk8):
    def falling(t, y):
        return y[0]

    falling.direction = -1
    r = erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], rtol=1e-12, atol=1e-12,
                   events=[sine, falling])
    assert r.status == 0
    np.testing.assert_allclose(r.t_events[0], [math.pi, 2 * math.pi, 3 * math.pi], rtol=1e-10)
    np.testing.assert_allclose(r.t_events[1], [math.pi, 3 * math.pi], rtol=1e-10)
    assert r.y_events[0].shape == (3, 2)
    np.testing.assert_allclose(r.y_events[0][:, 1], [-1.0, 1.0, -1.0], rtol=1e-10)


def test_terminal_event_ends_the_run_at_the_event(erk8):
    def ground(t, y):
        return y[0]

    ground.terminal = True
    r = erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], rtol=1e-12, atol=1e-12, events=ground)
    assert r.status == 1 and r.success and r.status_name == "event"
    assert r.t[-1] == pytest.approx(math.pi, rel=1e-10)
    assert r.t_events[0][0] == r.t[-1]
    np.testing.assert_array_equal(r.y[:, -1], r.y_events[0][0])


def test_exception_in_an_event_propagates(erk8):
    class Boom(Exception):
        pass

    def event(t, y):
        raise Boom()

    with pytest.raises(Boom):
        erk8.solve(harmonic, (0.0, 1.0), [0.0, 1.0], events=[event])


@pytest.mark.parametrize("terminal", [2**31, 2**32 + 1, 2**64, -1])
def test_terminal_outside_the_count_range_is_refused_as_given(erk8, terminal):
    def crossing(t, y):
        return y[0]

    crossing.terminal = terminal
    with pytest.raises(ValueError, match=f"event.terminal = {terminal}: must lie in "
                                         r"\[0, 2147483647\]"):
        erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=crossing)


def test_terminal_at_the_largest_count_never_ends_a_short_run(erk8):
    def crossing(t, y):
        return y[0]

    crossing.terminal = 2**31 - 1
    r = erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=crossing)
    assert r.status == 0 and len(r.t_events[0]) == 3


def test_direction_nan_is_refused(erk8):
    def crossing(t, y):
        return y[0]

    crossing.direction = math.nan
    with pytest.raises(ValueError, match="event.direction = nan"):
        erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=crossing)


GRAVITY, RESTITUTION, HEIGHT = 9.81, 0.8, 10.0


def falling(t, y):
    return [y[1], -GRAVITY]


def impact_times(count):
    """The closed form: a free fall, then flights of 2 v / g with v damped at every bounce."""
    t = math.sqrt(2.0 * HEIGHT / GRAVITY)
    speed = GRAVITY * t
    times = [t]
    while len(times) < count:
        speed = RESTITUTION * speed
        times.append(times[-1] + 2.0 * speed / GRAVITY)
    return times


def test_action_bounces_the_ball_until_the_terminal_count(erk8):
    def ground(t, y):
        return y[0]

    ground.direction = -1
    ground.terminal = 6
    ground.action = lambda t, y: [0.0, -RESTITUTION * y[1]]
    r = erk8.solve(falling, (0.0, 100.0), [HEIGHT, 0.0], rtol=1e-10, atol=1e-10, max_step=0.1,
                   events=ground, dense_output=True)
    assert r.status == 1 and r.status_name == "event"
    np.testing.assert_allclose(r.t_events[0], impact_times(6), rtol=0, atol=1e-10)
    # Before a bounce the ball falls; the output and the dense solution have it rising after.
    assert np.all(r.y_events[0][:, 1] < 0)
    bounce = r.t_events[0][0]
    assert r.y[1, list(r.t).index(bounce)] > 0
    assert r.sol(bounce)[1] == pytest.approx(-RESTITUTION * r.y_events[0][0, 1], rel=1e-12)


def test_action_returning_none_leaves_the_run_as_it_was(erk8):
    def crossing(t, y):
        return y[0]

    plain = erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=[crossing])
    crossing.action = lambda t, y: None
    acted = erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=[crossing])
    np.testing.assert_array_equal(acted.y, plain.y)
    np.testing.assert_array_equal(acted.t_events[0], plain.t_events[0])
    assert (acted.nfev, acted.naccept, acted.nreject) == (plain.nfev, plain.naccept, plain.nreject)


def test_action_of_the_wrong_shape_raises(erk8):
    def crossing(t, y):
        return y[0]

    crossing.action = lambda t, y: [1.0, 2.0, 3.0]
    with pytest.raises(ValueError, match="event.action"):
        erk8.solve(harmonic, (0.0, 10.0), [0.0, 1.0], events=[crossing])
