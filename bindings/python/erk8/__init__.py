"""The ERK8 solver: an explicit Runge-Kutta 8(5,3) pair with step-size control, a stiffness
monitor and a dense output of order 7, with the conventions of Python's ODE solvers.

- solve(fun, t_span, y0, ...) integrates once and returns a Result.
- Stepper(fun, t0, y0, t_bound, ...) takes one accepted step per call of step().
- ensemble(fun, t_span, y0s, ...) solves many members; on all threads without the GIL when fun
  is compiled.

fun is a Python callable fun(t, y, *args) -> ArrayLike, or, for solve and ensemble, a compiled
function with the C signature of the C face's right-hand side

    int f(double t, const double* y, double* dydt, size_t n, void* user_data)

(a ctypes function pointer of that type, say from a C library, or a Numba cfunc), or the same
with an intptr_t result (Numba's types.intp, the faster cfunc: see the Python guide); it returns
0 to go on, and any other value ends the run. Its user_data points into the float64 array params.
"""
from __future__ import annotations

import ctypes
import math
from dataclasses import dataclass
from typing import Any, Callable, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from . import _erk8
from ._erk8 import Result, Solution, __version__

__all__ = ["solve", "Stepper", "ensemble", "Result", "Solution", "EnsembleResult",
           "RHS_SIGNATURE", "__version__"]

# The C++ face's defaults, one source for every face. rtol alone is the package's own, the
# default of Python's ODE solvers.
_RTOL = 1e-3
_ATOL = _erk8.defaults()["atol"]
_MAX_STEPS = _erk8.defaults()["max_steps"]

# The right-hand side's C type: int f(double t, const double* y, double* dydt, size_t n,
# void* user_data). A ctypes function of this type is accepted as fun.
RHS_SIGNATURE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_double, ctypes.POINTER(ctypes.c_double),
                                 ctypes.POINTER(ctypes.c_double), ctypes.c_size_t,
                                 ctypes.c_void_p)

# The C types each argument may have in a compiled function (Numba spells some differently).
_DOUBLE_POINTERS = (ctypes.POINTER(ctypes.c_double), ctypes.c_void_p)
_ARGUMENT_TYPES = ((ctypes.c_double,), _DOUBLE_POINTERS, _DOUBLE_POINTERS,
                   (ctypes.c_size_t, ctypes.c_ssize_t), (ctypes.c_void_p,) + _DOUBLE_POINTERS)


def _compiled_pointer(fun: Any) -> Optional[ctypes._CFuncPtr]:
    """The ctypes function behind fun (itself, or a Numba cfunc's .ctypes), else None."""
    pointer = getattr(fun, "ctypes", fun) if hasattr(fun, "address") else fun
    return pointer if isinstance(pointer, ctypes._CFuncPtr) else None


def _check_signature(pointer: ctypes._CFuncPtr) -> bool:
    """True for an intptr_t result, False for an int one; TypeError for another signature."""
    argtypes = pointer.argtypes or ()
    fits = len(argtypes) == len(_ARGUMENT_TYPES) and all(
        t in allowed for t, allowed in zip(argtypes, _ARGUMENT_TYPES))
    if pointer.restype not in (ctypes.c_int, ctypes.c_ssize_t) or not fits:
        names = ", ".join(t.__name__ for t in argtypes)
        result = getattr(pointer.restype, "__name__", pointer.restype)
        raise TypeError("a compiled fun must have the C signature int f(double t, const double* y, "
                        "double* dydt, size_t n, void* user_data), or intptr_t f with these "
                        f"arguments; this one is {result} f({names})")
    return pointer.restype is not ctypes.c_int


def _params_array(params: ArrayLike, rows: Optional[int]) -> NDArray[np.float64]:
    array = np.ascontiguousarray(params, dtype=np.float64)
    if rows is None and array.ndim != 1:
        raise ValueError(f"params must be 1-dimensional; it has shape {array.shape}")
    if rows is not None and (array.ndim != 2 or array.shape[0] != rows):
        raise ValueError(f"params must have shape (members, p) = ({rows}, p); "
                         f"it has shape {array.shape}")
    return array


def _fun_and_args(fun: Any, params: Optional[ArrayLike], args: Any,
                  rows: Optional[int] = None) -> Tuple[Any, Any]:
    """A compiled fun as _erk8.Compiled with its params; a Python callable with params
    (if given) before args."""
    pointer = _compiled_pointer(fun)
    if pointer is None:
        if params is None:
            return fun, args
        if not isinstance(args, (tuple, list)):
            return fun, args  # refused with the C++ face's message
        return fun, (params,) + tuple(args)
    wide = _check_signature(pointer)
    array = None if params is None else _params_array(params, rows)
    address = ctypes.cast(pointer, ctypes.c_void_p).value or 0
    return _erk8.Compiled(address, array, fun, wide), args


def solve(fun: Callable[..., ArrayLike], t_span: Tuple[float, float], y0: ArrayLike, *,
          rtol: Union[float, ArrayLike] = _RTOL, atol: Union[float, ArrayLike] = _ATOL,
          t_eval: Optional[ArrayLike] = None, dense_output: bool = False,
          events: Union[Callable[..., float], Sequence[Callable[..., float]], None] = None,
          first_step: Optional[float] = None, max_step: float = math.inf,
          max_steps: int = _MAX_STEPS, args: tuple = (), params: Optional[ArrayLike] = None,
          **options: Any) -> Result:
    """Integrates y' = fun(t, y) from t_span[0] to t_span[1] (forward or backward), from y0.

    Parameters
    ----------
    fun : Callable[..., ArrayLike] or a compiled function
        fun(t: float, y: ndarray, *args) -> ArrayLike returns the n values of the derivative
        (a list, tuple or array); y is an array the solver never changes while fun keeps it.
        Or a compiled function int f(double t, const double* y, double* dydt, size_t n,
        void* user_data), or intptr_t f with these arguments: a ctypes function of type
        erk8.RHS_SIGNATURE or a Numba cfunc (faster with the result types.intp); the
        integration then runs in C++ with the GIL released (held for Python events), and a
        nonzero return value raises RuntimeError with the C face's message.
    t_span : tuple[float, float]
        (t0, t1), the interval.
    y0 : ArrayLike
        The initial state, n real numbers.
    rtol, atol : float or ArrayLike
        Relative and absolute tolerances: a scalar or one per component.
    t_eval : ArrayLike or None
        Monotone times in the interval at which to store the solution; None: every accepted
        step's end (and t0).
    dense_output : bool
        Keep the dense solution of the whole interval in Result.sol.
    events : Callable[..., float], a sequence of them, or None
        Functions g(t, y, *args) -> float whose zeros are located on the dense output. Each may
        carry the attributes `terminal` (bool, or int: the occurrence that ends the run),
        `direction` (float: > 0 rising, < 0 falling, 0 either) and `action` (a callable
        action(t, y) -> ArrayLike | None, called at each occurrence with the located state: it
        returns the new state, or None to keep it, and the run goes on from the event).
    first_step : float or None
        The initial step size; None: chosen from fun at t0.
    max_step : float
        The largest step size; inf: the length of the interval.
    max_steps : int
        Trial steps beyond which the run ends with status_name 'step_limit'.
    args : tuple
        Extra arguments of fun and of the events.
    params : ArrayLike or None
        For a compiled fun, a float64 array (1-D) whose data user_data points to (None: NULL);
        for a Python callable, passed as fun(t, y, params, *args).
    **options
        The controller's further settings, named as the C++ face's options are:
        safety (float), min_step_ratio (float), max_step_ratio (float), beta (float),
        uround (float), stiffness_period (int, 0: off), stop_when_stiff (bool), guarded_error
        (bool: the guarded error estimate, see the README).

    Returns
    -------
    Result
        t : ndarray, shape (m,) -- the output times.
        y : ndarray, shape (n, m) -- the states there; y[:, k] is the state at t[k].
        sol : Solution or None -- the dense solution (with dense_output); sol(t) has shape (n,),
            for k times (n, k); a t outside the interval raises ValueError.
        t_events, y_events : list[ndarray] or None -- (with events) for each event the times,
            shape (k,), and the states, shape (k, n).
        status : int -- 0 the end was reached, 1 a terminal event, -1 a failure.
        status_name : str -- the C++ status: 'success', 'event', 'step_limit',
            'step_too_small', 'stiff', 'nonfinite'.
        message : str -- how the run ended.
        success : bool -- status >= 0.
        nfev, nstep, naccept, nreject : int -- evaluations of fun, trial, accepted and rejected
            steps.
        stiff_at : float or None -- where the stiffness monitor first found the problem stiff.

    Raises
    ------
    ValueError
        Invalid input, with the C++ face's message listing every problem; a wrong shape.
    TypeError
        A value of the wrong kind; a fun that returns None or not real numbers.
    """
    fun, args = _fun_and_args(fun, params, args)
    return _erk8.solve(fun, t_span, y0, rtol=rtol, atol=atol, t_eval=t_eval,
                       dense_output=dense_output, events=events, first_step=first_step,
                       max_step=max_step, max_steps=max_steps, args=args, **options)


class Stepper(_erk8.Stepper):
    """One accepted step per call of step(), with the dense output of the last step.

    Stepper(fun, t0, y0, t_bound, *, rtol=1e-3, atol=1e-6, first_step=None, max_step=inf,
    max_steps=100000, args=(), **options) takes a Python callable fun(t, y, *args) and the
    settings of erk8.solve. step() returns the status name ('running' until the end, then
    'success' or a failure's name); dense(t) is the last step's interpolant at t (shape (n,), or
    (n, k) for k times) for t from t_old to t; t, t_old, y, step_size, status, message and the
    counts nfev, nstep, naccept, nreject describe where it stands. After an exception from fun it
    refuses further use.
    """

    def __init__(self, fun: Callable[..., ArrayLike], t0: float, y0: ArrayLike, t_bound: float,
                 *, rtol: Union[float, ArrayLike] = _RTOL, atol: Union[float, ArrayLike] = _ATOL,
                 first_step: Optional[float] = None, max_step: float = math.inf,
                 max_steps: int = _MAX_STEPS, args: tuple = (), **options: Any) -> None:
        """Starts at (t0, y0) towards t_bound; the keywords are those of erk8.solve."""
        if _compiled_pointer(fun) is not None:
            raise TypeError("Stepper takes a Python callable fun(t, y, *args); a compiled fun "
                            "goes to erk8.solve or erk8.ensemble")
        super().__init__(fun, t0, y0, t_bound, rtol=rtol, atol=atol, first_step=first_step,
                         max_step=max_step, max_steps=max_steps, args=args, **options)


@dataclass
class EnsembleResult:
    """What erk8.ensemble returns for m members of n components; index i is member i.

    t : ndarray (m,) -- where each member's run ended (NaN where fun stopped it).
    y : ndarray (m, n) -- the state there (NaN where fun stopped it).
    status : ndarray (m,) of int8 -- 0 the end was reached, -1 a failure.
    status_name : list[str] -- 'success', 'step_limit', ..., 'stopped' where fun returned
        nonzero, 'error' where the member's input was refused (the message says why).
    message : list[str] -- how each run ended.
    success : ndarray (m,) of bool.
    nfev, nstep, naccept, nreject : ndarray (m,) of int64 -- each member's counts.
    t_eval : ndarray (k,) or None -- the grid, as given.
    y_eval : ndarray (m, n, k) or None -- the states on the grid; NaN at points not reached.
    """

    t: NDArray[np.float64]
    y: NDArray[np.float64]
    status: NDArray[np.int8]
    status_name: list
    message: list
    success: NDArray[np.bool_]
    nfev: NDArray[np.int64]
    nstep: NDArray[np.int64]
    naccept: NDArray[np.int64]
    nreject: NDArray[np.int64]
    t_eval: Optional[NDArray[np.float64]] = None
    y_eval: Optional[NDArray[np.float64]] = None


def ensemble(fun: Callable[..., ArrayLike], t_span: Tuple[float, float], y0s: ArrayLike, *,
             params: Optional[ArrayLike] = None, threads: int = 0,
             t_eval: Optional[ArrayLike] = None, rtol: Union[float, ArrayLike] = _RTOL,
             atol: Union[float, ArrayLike] = _ATOL, first_step: Optional[float] = None,
             max_step: float = math.inf, max_steps: int = _MAX_STEPS, args: tuple = (),
             progress: Optional[Callable[[int, int], Any]] = None,
             **options: Any) -> EnsembleResult:
    """Solves m members over one interval: member i starts at y0s[i] with parameters params[i].

    With a compiled fun (see erk8.solve) the members run in C++ on `threads` threads (0: all
    hardware threads) without the GIL; member i's user_data points to the row params[i]. With a
    Python callable they run one after the other, fun(t, y, params[i], *args) (without params:
    fun(t, y, *args)), and an exception of fun ends the ensemble. Either way each member is
    bit-identical to its own erk8.solve, whatever the thread count. Ctrl-C stops the whole
    ensemble and raises KeyboardInterrupt.

    Parameters
    ----------
    fun : Callable[..., ArrayLike] or a compiled function
    t_span : tuple[float, float]
    y0s : ArrayLike, shape (m, n)
        The members' initial states.
    params : ArrayLike of shape (m, p), or None
        The members' parameters.
    threads : int
        Worker threads for a compiled fun; 0: all hardware threads.
    t_eval : ArrayLike or None
        A grid at which every member's state is kept, in EnsembleResult.y_eval (m, n, k).
    rtol, atol, first_step, max_step, max_steps, args, **options
        As in erk8.solve (no events, no dense output).
    progress : Callable[[int, int], Any] or None
        progress(finished, m), called after members finish (from one thread at a time, with a
        rising count); an exception it raises is raised once the members are done.

    Returns
    -------
    EnsembleResult
        Arrays over the members: t, y (m, n), status, status_name, message, success, the counts,
        and with t_eval the grid and y_eval (m, n, k).
    """
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 0:
        raise ValueError(f"threads must be an integer >= 0, not {threads!r}")
    states = np.asarray(y0s, dtype=np.float64)
    if states.ndim != 2:
        raise ValueError(f"y0s must be 2-dimensional, (members, n); it has shape {states.shape}")
    rows = states.shape[0]
    if _compiled_pointer(fun) is not None:
        fun, _ = _fun_and_args(fun, params, args, rows)
        params = None
    elif params is not None:
        params = _params_array(params, rows)
    grid = None if t_eval is None else np.asarray(t_eval, dtype=np.float64)
    arrays = _erk8.ensemble(fun, t_span, np.ascontiguousarray(states), params=params, args=args,
                            rtol=rtol, atol=atol, t_eval=grid, first_step=first_step,
                            max_step=max_step, max_steps=max_steps, threads=int(threads),
                            progress=progress, **options)
    return EnsembleResult(t_eval=grid, **arrays)
