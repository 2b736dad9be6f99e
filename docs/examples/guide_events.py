"""The guide's Python events: a ball thrown upwards, its highest point recorded and its landing
ending the run."""
import erk8

# [events]
def ball(t, y):
    return [y[1], -9.81]


def top(t, y):
    return y[1]          # the velocity falls through zero at the highest point
top.direction = -1       # falling only


def ground(t, y):
    return y[0]
ground.terminal = True   # the first landing ends the run
ground.direction = -1


result = erk8.solve(ball, (0.0, 10.0), [0.0, 9.81], events=[top, ground], rtol=1e-10, atol=1e-10)
print(result.status, result.status_name)              # 1 event
print(result.t_events[0], result.y_events[0][0][0])  # [1.] 4.905 (the highest point)
print(result.t_events[1])                             # [2.]
# [events]
assert result.status == 1 and abs(result.t_events[1][0] - 2.0) < 1e-9
assert abs(result.y_events[0][0][0] - 4.905) < 1e-9
