"""Plots DIR/oscillator.csv of example_oscillator_csv (t,y1,y2) to DIR/oscillator.svg.

Usage: /usr/bin/python3 plot_oscillator.py [DIR]  (Debian: python3-matplotlib); DIR is by default
build/examples of the source tree, where example_oscillator_csv writes by default.
"""
import csv
import pathlib
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402


DEFAULT_DIR = pathlib.Path(__file__).resolve().parent.parent / "build" / "examples"


def main(folder=DEFAULT_DIR):
    source = pathlib.Path(folder) / "oscillator.csv"
    target = pathlib.Path(folder) / "oscillator.svg"
    with open(source, newline="") as f:
        rows = [[float(x) for x in row] for row in list(csv.reader(f))[1:]]
    t, y1, y2 = zip(*rows)
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 6))
    top.plot(t, y1)
    top.set_ylabel("y1")
    bottom.plot(t, y2)
    bottom.set_ylabel("y2")
    bottom.set_yscale("symlog", linthresh=10.0)
    bottom.set_xlabel("t")
    top.set_title("Relaxation oscillator, eps = 1e-3: the dense solution")
    figure.tight_layout()
    figure.savefig(target)
    print(f"wrote {target}")


if __name__ == "__main__":
    main(*sys.argv[1:2])
