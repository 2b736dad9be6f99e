"""The guide's compiled right-hand side: a Numba cfunc with the C face's signature, solved once
and as an ensemble of 1000 pendulum lengths on all threads without the GIL."""
# [compiled]
import numpy as np
from numba import cfunc, types
import erk8

# The result as types.intp and NumPy's error model: the fast form (see below).
signature = types.intp(types.float64, types.CPointer(types.float64),
                       types.CPointer(types.float64), types.uintp, types.CPointer(types.float64))


@cfunc(signature, error_model="numpy")
def pendulum(t, y, dydt, n, p):  # p: the member's row of params, (length,)
    dydt[0] = y[1]
    dydt[1] = -9.81 / p[0] * np.sin(y[0])
    return 0


r = erk8.solve(pendulum, (0.0, 10.0), [1.0, 0.0], params=np.array([2.0]), rtol=1e-10, atol=1e-12)
print(r.status_name, r.nfev)

lengths = np.linspace(0.5, 2.0, 1000).reshape(1000, 1)  # one row of parameters per member
y0s = np.tile([1.0, 0.0], (1000, 1))                     # one initial state per member
e = erk8.ensemble(pendulum, (0.0, 10.0), y0s, params=lengths, t_eval=[5.0, 10.0], threads=0,
                  rtol=1e-10, atol=1e-12)
print(e.y.shape, e.y_eval.shape, all(e.success))  # (1000, 2) (1000, 2, 2) True
# [compiled]
assert r.status_name == "success" and r.nfev > 0
assert (e.y.shape, e.y_eval.shape, all(e.success)) == ((1000, 2), (1000, 2, 2), True)
