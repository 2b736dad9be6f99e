"""Plots the CSV of example_oscillator_csv (t,y1,y2) to an SVG.

Usage: python3 plot_oscillator.py [oscillator.csv [oscillator.svg]]  (Debian: python3-matplotlib)
"""
import csv
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402


def main(source="oscillator.csv", target="oscillator.svg"):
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
    main(*sys.argv[1:3])
