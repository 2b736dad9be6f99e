"""Shared pieces of the Python module's tests: the relaxation oscillator of the relax program."""
import pytest

EPS = 1.0e-3


def oscillator(t, y):
    """The program's right-hand side, with its operations in the same order."""
    return [y[1], ((1.0 - y[0] * y[0]) * y[1] - y[0]) / EPS]


def program_grid():
    """The program's output points: 0, then 0.1, 0.2, ... by repeated addition, up to 2."""
    grid = [0.0]
    t = 0.1
    while t <= 2.0:
        grid.append(t)
        t = t + 0.1
    return grid


# The program's settings: tolerance 1e-9 and a stiffness test after every accepted step.
PROGRAM_OPTIONS = dict(rtol=1.0e-9, atol=1.0e-9, stiffness_period=1)


@pytest.fixture(name="erk8")
def erk8_module():
    import erk8
    return erk8
