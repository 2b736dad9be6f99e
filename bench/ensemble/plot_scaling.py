"""Draws the ensemble's scaling from scaling.csv as SVG: the best run of each setting, members per
second against workers (ranks x threads). Prints the same figures as a Markdown table."""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_runs(path):
    with open(path) as f:
        lines = f.readlines()
    notes = [line[1:].strip() for line in lines if line.startswith("#")]
    return list(csv.DictReader(line for line in lines if not line.startswith("#"))), notes


def best_runs(runs):
    """The fastest round of each (mode, ranks, threads), in the order the settings first ran; the
    rates of the processes that ran side by side in one round add up."""
    rounds = {}
    for run in runs:
        key = (run["mode"], int(run["ranks"]), int(run["threads"]))
        per_round = rounds.setdefault(key, {})
        per_round[run["round"]] = per_round.get(run["round"], 0.0) + float(run["members_per_s"])
    return {key: max(per_round.values()) for key, per_round in rounds.items()}


def print_table(best, rounds):
    single = best[("threads", 1, 1)]
    print(f"| setting | workers | members/s | efficiency | (best of {rounds}) |")
    print("| --- | --- | --- | --- | --- |")
    for (mode, ranks, threads), rate in best.items():
        workers = ranks * threads
        name = {"threads": f"{threads} threads",
                "processes": f"{ranks} independent processes",
                "mpi": f"MPI {ranks} ranks x {threads} threads"}[mode]
        print(f"| {name} | {workers} | {rate:.0f} | {100 * rate / (single * workers):.1f}% | |")


def main(source, target):
    runs, notes = read_runs(source)
    best = best_runs(runs)
    rounds = len({r["round"] for r in runs})
    single = best[("threads", 1, 1)]

    def curve(mode, select):
        keys = sorted(k for k in best if k[0] == mode and select(k))
        return [k[1] * k[2] for k in keys], [best[k] for k in keys]

    fig, ax = plt.subplots(figsize=(7, 4.5))
    workers, rates = curve("threads", lambda k: True)
    ax.plot(workers, [single * w for w in workers], color="0.7", linestyle="--",
            label="ideal (1 thread × workers)")
    ax.plot(workers, rates, "o-", label="threads of one process")
    ax.plot(*curve("mpi", lambda k: k[2] == 1), "s-", label="MPI ranks × 1 thread")
    for key in sorted(k for k in best if k[0] == "processes"):
        ax.plot(key[1], best[key], "D", color="0.3", markersize=7,
                label=f"{key[1]} independent processes (the machine's limit)")
    for key in sorted(k for k in best if k[0] == "mpi" and k[2] > 1):
        ax.plot(key[1] * key[2], best[key], "^", markersize=9,
                label=f"MPI {key[1]} ranks × {key[2]} threads")
    ax.set_xlabel("workers (ranks × threads)")
    ax.set_ylabel("members per second")
    ax.set_title(f"Orbit Monte Carlo ensemble: throughput (best of {rounds} rounds)")
    ax.set_xlim(0, max(workers) + 1)
    ax.set_ylim(0, None)
    ax.grid(True, alpha=0.3)
    ax.legend(loc="upper left", fontsize=8)
    ax.text(0.99, 0.02, "\n".join(notes), transform=ax.transAxes, ha="right", va="bottom",
            fontsize=7, color="0.4")
    fig.tight_layout()
    fig.savefig(target, format="svg", metadata={"Date": None})
    print_table(best, rounds)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
