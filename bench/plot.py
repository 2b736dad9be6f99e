"""Draws the benchmark's diagrams from its TSV results: per problem a work-precision diagram
(achieved error against time and against evaluations, log-log, one line per solver) and the
time per step and per evaluation of the particle chain against its length; and writes the ratio
table as Markdown for the README.

Usage: plot.py RESULTS_DIR [OTHER_RUN ...]   (reads workprecision.tsv, chain.tsv and
ratios.tsv; writes *.svg and ratios.md beside them; a run of one problem has no chain.tsv). With the results folders of other runs, ratios.md gives
each time ratio as the range over all the runs, in bold where it is below its goal (goals.py) in
any of them (so too with one run); the evaluation ratios, which do not depend on the load, are the first run's.
"""
import csv
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
# The same results give the same SVG: fixed element ids and no date.
matplotlib.rcParams["svg.hashsalt"] = "bench"
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

from goals import goal  # noqa: E402

MARKERS = "os^vDPX*"


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def finite(value):
    return value > 0.0 and math.isfinite(value)


def solved(rows):
    """The rows of solves that reached the end, with their numbers parsed."""
    out = []
    for row in rows:
        if row["failure"]:
            continue
        point = dict(row)
        for key in ("tolerance", "error", "seconds"):
            point[key] = float(row[key])
        for key in ("particles", "evaluations", "steps"):
            point[key] = int(row[key])
        out.append(point)
    return out


def in_order(values):
    """The distinct values in the order of their first appearance."""
    return list(dict.fromkeys(values))


def work_precision_diagram(rows, problem, path):
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.5), sharey=True)
    for index, solver in enumerate(in_order(r["solver"] for r in rows)):
        line = [r for r in rows if r["solver"] == solver and finite(r["error"])]
        errors = [r["error"] for r in line]
        style = dict(marker=MARKERS[index % len(MARKERS)], markersize=4, label=solver)
        axes[0].loglog([r["seconds"] for r in line], errors, **style)
        axes[1].loglog([r["evaluations"] for r in line], errors, **style)
    axes[0].set_xlabel("time per solve [s]")
    axes[1].set_xlabel("right-hand-side evaluations")
    axes[0].set_ylabel("relative max-norm error at the end")
    for ax in axes:
        ax.grid(True, which="both", alpha=0.3)
    axes[1].legend(fontsize=8)
    fig.suptitle(f"Work-precision: {problem} (rtol = atol from 1e-3 to 1e-13)")
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def chain_diagram(rows, path):
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.5))
    for index, solver in enumerate(in_order(r["solver"] for r in rows)):
        line = [r for r in rows if r["solver"] == solver]
        lengths = [r["particles"] for r in line]
        style = dict(marker=MARKERS[index % len(MARKERS)], markersize=4, label=solver)
        axes[0].loglog(lengths, [r["seconds"] / r["steps"] for r in line], **style)
        axes[1].loglog(lengths, [r["seconds"] / r["evaluations"] for r in line], **style)
    if rows:
        # A line of slope one through the first solver's shortest chain shows linear growth.
        first = rows[0]
        lengths = sorted({r["particles"] for r in rows})
        for ax, cost in zip(axes, (first["seconds"] / first["steps"],
                                   first["seconds"] / first["evaluations"])):
            ax.loglog(lengths, [cost * n / lengths[0] for n in lengths], "k:", label="slope 1")
    axes[0].set_ylabel("time per accepted step [s]")
    axes[1].set_ylabel("time per right-hand-side evaluation [s]")
    for ax in axes:
        ax.set_xlabel("particles (components = 2 x particles)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].legend(fontsize=8)
    fig.suptitle("Particle chain: cost against length (rtol = atol = 1e-8)")
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def ratio_table(runs):
    """Markdown: per problem and peer, time / evaluations over the base at each level, the time
    as the range over the runs (each a list of rows of ratios.tsv), the first run's evaluations."""
    levels = [f"1e-{k:02d}" for k in range(6, 13)]  # as bench_erk8 writes them
    cells = [{(r["problem"], r["solver"], r["level"]): r for r in rows} for rows in runs]
    lines = ["| problem | peer | " + " | ".join(level.replace("-0", "-") for level in levels) + " |",
             "| --- | --- |" + " --- |" * len(levels)]
    for problem in in_order(r["problem"] for r in runs[0]):
        for solver in in_order(r["solver"] for r in runs[0]):
            row = []
            for level in levels:
                found = [run[(problem, solver, level)] for run in cells
                         if (problem, solver, level) in run]
                if len(found) < len(runs):
                    row.append("–")
                    continue
                times = sorted(float(cell["time_ratio"]) for cell in found)
                time = f"{times[0]:.2f}" if len(times) == 1 else f"{times[0]:.2f}–{times[-1]:.2f}"
                least = goal(solver, float(level))
                if least is not None and times[0] < least:
                    time = f"**{time}**"
                row.append(f"{time} / {float(found[0]['evaluation_ratio']):.2f}")
            lines.append(f"| {problem} | {solver} | " + " | ".join(row) + " |")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) < 2 or not all(os.path.isdir(folder) for folder in argv[1:]):
        sys.exit("usage: plot.py RESULTS_DIR [OTHER_RUN ...]")
    results = argv[1]
    rows = solved(read_rows(os.path.join(results, "workprecision.tsv")))
    for problem in in_order(r["problem"] for r in rows):
        work_precision_diagram([r for r in rows if r["problem"] == problem], problem,
                               os.path.join(results, f"{problem}.svg"))
    if os.path.exists(os.path.join(results, "chain.tsv")):
        chain = solved(read_rows(os.path.join(results, "chain.tsv")))
        chain_diagram(chain, os.path.join(results, "chain.svg"))
    with open(os.path.join(results, "ratios.md"), "w") as f:
        runs = [read_rows(os.path.join(folder, "ratios.tsv")) for folder in argv[1:]]
        f.write(ratio_table(runs))


if __name__ == "__main__":
    main(sys.argv)
