"""Ctrl-C stops a solve whose fun is implemented in C, which never runs the interpreter's own
check for signals: the solver checks before every call of a Python callable."""
import os
import signal
import subprocess
import sys
import time

SCRIPT = """
import numpy as np
import erk8
print("solving", flush=True)
try:
    # y' = t - y with fun = np.subtract: steps of at most 1e-3 over 1e9 would take days.
    erk8.solve(np.subtract, (0.0, 1e9), [1.0], max_step=1e-3, max_steps=10**15)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_sigint_stops_a_solve_with_a_numpy_ufunc_as_fun():
    child = subprocess.Popen([sys.executable, "-c", SCRIPT], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    try:
        assert child.stdout.readline().strip() == "solving"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        output, _ = child.communicate(timeout=10)
    finally:
        child.kill()
    assert output.strip() == "interrupted"
