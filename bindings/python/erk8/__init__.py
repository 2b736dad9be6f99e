"""The ERK8 solver: an explicit Runge-Kutta 8(5,3) pair with dense output of order 7."""
from ._erk8 import Result, Solution, Stepper, __version__, solve

__all__ = ["Result", "Solution", "Stepper", "solve", "__version__"]
