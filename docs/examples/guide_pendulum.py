"""The guide's Python example: a pendulum solved on a grid with a dense solution, then stepped
through one step at a time."""
# [solve]
import numpy as np
import erk8


def pendulum(t, y, length):
    """y = (angle, angular velocity); fun(t, y, *args) returns the derivative."""
    return [y[1], -9.81 / length * np.sin(y[0])]


result = erk8.solve(pendulum, (0.0, 10.0), [1.0, 0.0], args=(2.0,), rtol=1e-10, atol=1e-12,
                    t_eval=np.linspace(0.0, 10.0, 11), dense_output=True)
assert result.success, result.message
print(result.t.shape, result.y.shape)      # (11,) (2, 11): y[:, k] is the state at t[k]
print(result.sol(2.5), result.sol([2.5, 7.5]).shape)  # dense solution: (2,) and (2, 2)
print(result.nfev, result.nstep, result.naccept, result.nreject)
# [solve]

# [stepper]
stepper = erk8.Stepper(pendulum, 0.0, [1.0, 0.0], 10.0, args=(2.0,), rtol=1e-10, atol=1e-12)
largest = 0.0
while stepper.step() == "running":
    middle = (stepper.t_old + stepper.t) / 2
    largest = max(largest, abs(stepper.dense(middle)[0]))
print(stepper.status, stepper.t, stepper.y)  # success 10.0 [...], as result.sol(10.0)
print(f"largest angle between steps: {largest:.6f}")  # just below the initial 1.0
# [stepper]
assert stepper.status == "success" and 0.99 < largest <= 1.0
assert np.allclose(stepper.y, result.sol(10.0), rtol=0, atol=1e-9)
