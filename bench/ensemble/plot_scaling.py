"""Draws the ensemble's scaling (members per second against workers) from scaling.csv as SVG."""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_rows(path):
    with open(path) as f:
        lines = f.readlines()
    notes = [line[1:].strip() for line in lines if line.startswith("#")]
    return list(csv.DictReader(line for line in lines if not line.startswith("#"))), notes


def main(source, target):
    rows, notes = read_rows(source)
    threads = [r for r in rows if r["mode"] == "threads"]
    mpi_single = [r for r in rows if r["mode"] == "mpi" and r["threads"] == "1"]
    mpi_eight = [r for r in rows if r["mode"] == "mpi" and r["workers"] == "8" and r["threads"] != "1"]
    base = float(threads[0]["members_per_s"])

    def points(selected):
        return [int(r["workers"]) for r in selected], [float(r["members_per_s"]) for r in selected]

    fig, ax = plt.subplots(figsize=(7, 4.5))
    workers = [int(r["workers"]) for r in threads]
    ax.plot(workers, [base * w for w in workers], color="0.7", linestyle="--", label="ideal (1 thread × workers)")
    ax.plot(*points(threads), "o-", label="threads of one process")
    ax.plot(*points(mpi_single), "s-", label="MPI ranks × 1 thread")
    for r in mpi_eight:
        ax.plot(int(r["workers"]), float(r["members_per_s"]), "^", markersize=9,
                label=f"MPI {r['ranks']} ranks × {r['threads']} threads")
    ax.set_xlabel("workers (ranks × threads)")
    ax.set_ylabel("members per second")
    ax.set_title("Orbit Monte Carlo ensemble: throughput against workers")
    ax.set_xlim(0, max(workers) + 1)
    ax.set_ylim(0, None)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    ax.text(0.99, 0.02, "\n".join(notes), transform=ax.transAxes, ha="right", va="bottom",
            fontsize=7, color="0.4")
    fig.tight_layout()
    fig.savefig(target, format="svg", metadata={"Date": None})


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
