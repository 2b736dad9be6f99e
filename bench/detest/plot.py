"""Draws DETEST's diagrams from bench_detest's results.

- detest_workprecision.svg: per class, the evaluations summed over the class's problems against
  the geometric mean of their achieved errors, one line per solver (one point per tolerance).
- detest_proportionality.svg: per solver (rows) and class (columns), the achieved error against
  the tolerance, one line per problem, with the lines error = 1, 10 and 100 times the tolerance.
- detest_a3.svg: error / tolerance of y' = y cos t at 21 tolerances from 1e-10 to 1e-12.

Usage: plot.py RESULTS_DIR   (reads detest.tsv and detest_a3.tsv, writes the SVGs beside them)
"""
import csv
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
# The same results give the same SVG: fixed element ids and no date.
matplotlib.rcParams["svg.hashsalt"] = "detest"
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

MARKERS = "os^vDPX*"
CLASSES = "ABCDE"


def read_rows(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    for row in rows:
        for key in ("tolerance", "error", "ratio"):
            row[key] = float(row[key])
        row["evaluations"] = int(row["evaluations"])
    return rows


def in_order(values):
    """The distinct values in the order of their first appearance."""
    return list(dict.fromkeys(values))


def floor_error(error, tolerance):
    """An exact result has no place on a log axis: it is drawn at 1e-3 of the tolerance."""
    return error if error > 0.0 else 1e-3 * tolerance


def work_precision(rows, path):
    fig, axes = plt.subplots(1, len(CLASSES), figsize=(17, 4), sharey=True)
    for ax, letter in zip(axes, CLASSES):
        for index, solver in enumerate(in_order(r["solver"] for r in rows)):
            mine = [r for r in rows if r["solver"] == solver and r["problem"][0] == letter]
            points = []
            for tolerance in in_order(r["tolerance"] for r in mine):
                at = [r for r in mine if r["tolerance"] == tolerance]
                logs = [math.log(floor_error(r["error"], tolerance)) for r in at]
                points.append((sum(r["evaluations"] for r in at), math.exp(sum(logs) / len(logs))))
            ax.loglog([p[0] for p in points], [p[1] for p in points],
                      marker=MARKERS[index % len(MARKERS)], markersize=4, label=solver)
        ax.set_title(f"class {letter}")
        ax.set_xlabel("evaluations (sum over the class)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("achieved error (geometric mean)")
    axes[-1].legend(fontsize=8)
    fig.suptitle("DETEST work-precision: rtol = atol = 1e-3 ... 1e-13, scaled error at t = 20")
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def proportionality(rows, path):
    solvers = in_order(r["solver"] for r in rows)
    fig, axes = plt.subplots(len(solvers), len(CLASSES), figsize=(17, 3.2 * len(solvers)),
                             sharex=True, sharey=True, squeeze=False)
    tolerances = sorted(set(r["tolerance"] for r in rows))
    for i, solver in enumerate(solvers):
        for j, letter in enumerate(CLASSES):
            ax = axes[i][j]
            for factor, style in ((1, "k-"), (10, "k--"), (100, "k:")):
                ax.loglog(tolerances, [factor * t for t in tolerances], style, linewidth=0.8)
            mine = [r for r in rows if r["solver"] == solver and r["problem"][0] == letter]
            for index, problem in enumerate(in_order(r["problem"] for r in mine)):
                line = [r for r in mine if r["problem"] == problem]
                ax.loglog([r["tolerance"] for r in line],
                          [floor_error(r["error"], r["tolerance"]) for r in line],
                          marker=MARKERS[index % len(MARKERS)], markersize=3, label=problem)
            ax.grid(True, which="both", alpha=0.3)
            if i == 0:
                ax.set_title(f"class {letter}")
                ax.legend(fontsize=7)
            if j == 0:
                ax.set_ylabel(f"{solver}\nachieved error")
            if i == len(solvers) - 1:
                ax.set_xlabel("tolerance")
    fig.suptitle("DETEST tolerance proportionality: achieved error against tolerance "
                 "(lines: error = 1, 10, 100 x tolerance)")
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def a3_sweep(rows, path):
    fig, ax = plt.subplots(figsize=(7, 4))
    for index, solver in enumerate(in_order(r["solver"] for r in rows)):
        line = [r for r in rows if r["solver"] == solver]
        ax.loglog([r["tolerance"] for r in line], [max(r["ratio"], 1e-4) for r in line],
                  marker=MARKERS[index % len(MARKERS)], markersize=4, label=solver)
    ax.axhline(10.0, color="k", linestyle="--", linewidth=0.8)
    ax.set_xlabel("tolerance")
    ax.set_ylabel("error / tolerance")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    ax.set_title("A3: y' = y cos t, 21 tolerances from 1e-10 to 1e-12")
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        sys.exit("usage: plot.py RESULTS_DIR")
    results = argv[1]
    rows = read_rows(os.path.join(results, "detest.tsv"))
    work_precision(rows, os.path.join(results, "detest_workprecision.svg"))
    proportionality(rows, os.path.join(results, "detest_proportionality.svg"))
    a3_sweep(read_rows(os.path.join(results, "detest_a3.tsv")),
             os.path.join(results, "detest_a3.svg"))


if __name__ == "__main__":
    main(sys.argv)
