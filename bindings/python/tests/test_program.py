"""The relax program's table reproduced through the Python module: bit for bit against the C++
face, and as the program prints it."""
import os
import subprocess

import pytest

from conftest import PROGRAM_OPTIONS, oscillator, program_grid

SOURCE_DIR = os.environ.get("RELAX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))


def reference():
    """The grid points, the final state and the counts from the C++ face."""
    program = os.environ.get("ERK8_REFERENCE")
    if not program:
        pytest.skip("ERK8_REFERENCE names no reference program (run through CTest)")
    lines = subprocess.run([program], check=True, capture_output=True, text=True).stdout.split("\n")
    rows = [[float.fromhex(v) for v in line.split()] for line in lines[:-2]]
    return rows[:-1], rows[-1], [int(v) for v in lines[-2].split()]


def run_stepper(erk8, at_grid):
    """Steps through the oscillator, calling at_grid(t, y, naccept) at every grid point."""
    stepper = erk8.Stepper(oscillator, 0.0, [2.0, 0.0], 2.0, **PROGRAM_OPTIONS)
    grid = program_grid()
    at_grid(grid[0], stepper.y, 0)
    k = 1
    while True:
        status = stepper.step()
        while k < len(grid) and grid[k] <= stepper.t:
            at_grid(grid[k], stepper.dense(grid[k]), stepper.naccept)
            k += 1
        if status != "running":
            return stepper


def test_solve_gives_the_cxx_doubles(erk8):
    rows, final, counts = reference()
    r = erk8.solve(oscillator, (0.0, 2.0), [2.0, 0.0], t_eval=program_grid(), **PROGRAM_OPTIONS)
    assert r.status == 0 and r.success
    assert [[t, y1, y2] for t, (y1, y2) in zip(r.t.tolist(), r.y.T.tolist())] == rows
    assert [r.nfev, r.nstep, r.naccept, r.nreject] == counts


def test_stepper_gives_the_cxx_doubles(erk8):
    rows, final, _ = reference()
    seen = []
    stepper = run_stepper(erk8, lambda t, y, n: seen.append([t, *y.tolist()]))
    assert seen == rows
    assert [stepper.t, *stepper.y.tolist()] == final


def e18_10(v):
    """Fortran's E18.10: 0.dddddddddd, the exponent as E+nn."""
    if v == 0.0:
        return f"{'0.0000000000E+00':>18}"
    digits, exponent = f"{abs(v):.9e}".split("e")
    text = f"0.{digits.replace('.', '')}E{int(exponent) + 1:+03d}"
    return f"{'-' + text if v < 0 else text:>18}"


@pytest.mark.parametrize("value, text", [
    (2.0, "  0.2000000000E+01"), (-0.7070950380e0, " -0.7070950380E+00"),
    (0.0, "  0.0000000000E+00"), (1.0e-12, "  0.1000000000E-11"),
    (9.99999999996e-1, "  0.1000000000E+01")])
def test_e18_10_formats_as_the_program(value, text):
    assert e18_10(value) == text


def test_program_output_through_python(erk8):
    lines = []
    stepper = run_stepper(erk8, lambda t, y, n: lines.append(
        f" X ={t:5.2f}    Y ={e18_10(y[0])}{e18_10(y[1])}    NSTEP ={n:4d}"))
    lines.append(f" X ={stepper.t:5.2f}    Y ={e18_10(stepper.y[0])}{e18_10(stepper.y[1])}")
    lines.append("       tol=0.10D-08")
    r = erk8.solve(oscillator, (0.0, 2.0), [2.0, 0.0], t_eval=program_grid(), **PROGRAM_OPTIONS)
    lines.append(f" fcn={r.nfev:5d} step={r.nstep:4d} accpt={r.naccept:4d} rejct={r.nreject:3d}")
    with open(os.path.join(SOURCE_DIR, "tests", "expected_output.txt")) as expected:
        assert lines == expected.read().splitlines()


@pytest.mark.parametrize("kind", ["oscillator_numba", "oscillator_numba_wide", "oscillator_ctypes"])
def test_compiled_right_hand_sides_give_the_cxx_doubles(erk8, kind):
    import compiled_functions
    rows, _, counts = reference()
    fun = getattr(compiled_functions, kind)
    r = erk8.solve(fun, (0.0, 2.0), [2.0, 0.0], t_eval=program_grid(), **PROGRAM_OPTIONS)
    assert [[t, y1, y2] for t, (y1, y2) in zip(r.t.tolist(), r.y.T.tolist())] == rows
    assert [r.nfev, r.nstep, r.naccept, r.nreject] == counts
