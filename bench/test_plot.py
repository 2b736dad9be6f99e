"""Tests of the ratio table of several runs (plot.py) and the goals it marks (goals.py)."""
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
from goals import goal  # noqa: E402
from plot import main, ratio_table  # noqa: E402


@pytest.mark.parametrize("solver, level, expected", [
    ("odeint-rkf78", 1e-7, 1.0),
    ("odeint-rkf78", 1e-8, 1.2),  # the level as bench_erk8 writes it, parsed back
    ("gsl-rk8pd", float("1e-12"), 1.2),
    ("odeint-cash-karp54", 1e-12, 1.0),
    ("gsl-rkf45", 1e-9, 1.0),
    ("erk8-classic", 1e-9, None),  # our own solvers have no goal
    ("erk8-guarded", 1e-6, None),
])
def test_goal(solver, level, expected):
    assert goal(solver, level) == expected


def row(solver, level, time, evaluations="1.5000"):
    return {"problem": "oscillator", "level": level, "solver": solver, "time_ratio": time,
            "evaluation_ratio": evaluations}


def cells(table, solver):
    line = next(line for line in table.splitlines() if f"| {solver} |" in line)
    return [cell.strip() for cell in line.strip("|").split("|")][2:]


def test_ranges_over_runs_bold_below_the_goal_in_any_run():
    first = [row("odeint-rkf78", "1e-07", "1.3000"), row("odeint-rkf78", "1e-08", "1.2500"),
             row("odeint-rkf78", "1e-09", "1.4000"), row("erk8-classic", "1e-07", "0.5000")]
    second = [row("odeint-rkf78", "1e-07", "0.9000"), row("odeint-rkf78", "1e-08", "1.1900"),
              row("erk8-classic", "1e-07", "0.6000")]
    table = ratio_table([first, second])
    rkf78 = cells(table, "odeint-rkf78")
    # 1e-6 is in neither run, 1e-9 in one only.
    assert rkf78[:4] == ["–", "**0.90–1.30** / 1.50", "**1.19–1.25** / 1.50", "–"]
    assert cells(table, "erk8-classic")[1] == "0.50–0.60 / 1.50"


def test_one_run_gives_plain_values():
    table = ratio_table([[row("gsl-rk8pd", "1e-08", "1.2000"),
                          row("gsl-rk8pd", "1e-07", "0.9900")]])
    assert cells(table, "gsl-rk8pd")[:3] == ["–", "**0.99** / 1.50", "1.20 / 1.50"]


def test_a_run_of_one_problem_has_no_chain(tmp_path):
    (tmp_path / "workprecision.tsv").write_text(
        "problem\tparticles\tsolver\ttolerance\terror\tevaluations\tsteps\trejected\tseconds\t"
        "failure\n"
        "pleiades\t0\terk8-modern\t1e-8\t7.7e-7\t2159\t133\t51\t8.5e-4\t\n"
        "pleiades\t0\terk8-modern\t1e-9\t7.7e-8\t2859\t173\t51\t1.1e-3\t\n")
    (tmp_path / "ratios.tsv").write_text("problem\tlevel\tsolver\ttime_ratio\tevaluation_ratio\n")
    main(["plot.py", str(tmp_path)])
    assert (tmp_path / "pleiades.svg").exists() and (tmp_path / "ratios.md").exists()
    assert not (tmp_path / "chain.svg").exists()
