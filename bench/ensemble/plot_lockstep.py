"""Draws lockstep.csv as SVG: for each study and thread count, the members per second of
processor time with K lanes over those of one member at a time (the ratio within each round;
bars at the median, lines from the lowest to the highest round). Prints the same figures as a
Markdown table."""
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
matplotlib.rcParams["svg.hashsalt"] = "lockstep"  # the same results draw the same SVG
import matplotlib.pyplot as plt  # noqa: E402

from plot_scaling import read_runs  # noqa: E402

LANES = [1, 2, 4, 8]
STUDIES = ["oscillator", "oscillator-lanes", "orbit", "orbit-lanes"]
NAMES = {"oscillator": "oscillator sweep", "oscillator-lanes": "oscillator sweep, lanes at once",
         "orbit": "orbit Monte Carlo", "orbit-lanes": "orbit Monte Carlo, lanes at once"}


def ratios(runs):
    """(study, threads, lanes) -> per-round ratios of members per processor second to 1 lane,
    and the median rate itself."""
    rate = {}
    for run in runs:
        key = (run["study"], int(run["threads"]), int(run["lanes"]), run["round"])
        rate[key] = float(run["members_per_cpu_s"])
    table = {}
    for (study, threads, lanes, round_), value in rate.items():
        one = rate[(study, threads, 1, round_)]
        entry = table.setdefault((study, threads, lanes), ([], []))
        entry[0].append(value / one)
        entry[1].append(value)
    return table


def print_table(table, thread_counts, rounds):
    print(f"Median ratio (range) over {rounds} rounds:")
    print("| study | threads | " + " | ".join(f"{k} lanes" for k in LANES[1:]) +
          " | 1 lane: members/s per core |")
    print("| --- | --- | " + " | ".join("---" for _ in LANES[1:]) + " | --- |")
    for study in STUDIES:
        for threads in thread_counts:
            cells = []
            for lanes in LANES[1:]:
                r = table[(study, threads, lanes)][0]
                cells.append(f"{statistics.median(r):.2f}\u00d7 ({min(r):.2f}\u2013{max(r):.2f})")
            one = statistics.median(table[(study, threads, 1)][1])
            print(f"| {NAMES[study]} | {threads} | " + " | ".join(cells) + f" | {one:.0f} |")


def main(source, target):
    runs, notes = read_runs(source)
    table = ratios(runs)
    thread_counts = sorted({int(r["threads"]) for r in runs})
    rounds = len({r["round"] for r in runs})
    fig, axes = plt.subplots(1, len(thread_counts), figsize=(10, 4), sharey=True)
    width = 0.8 / len(STUDIES)
    for ax, threads in zip(axes, thread_counts):
        for s, study in enumerate(STUDIES):
            x = [i + (s - (len(STUDIES) - 1) / 2) * width for i in range(len(LANES))]
            values = [table[(study, threads, k)][0] for k in LANES]
            mid = [statistics.median(v) for v in values]
            low = [m - min(v) for m, v in zip(mid, values)]
            high = [max(v) - m for m, v in zip(mid, values)]
            ax.bar(x, mid, width, yerr=[low, high], capsize=2, label=NAMES[study])
        ax.axhline(1.0, color="black", linewidth=0.8)
        ax.set_xticks(range(len(LANES)), [str(k) for k in LANES])
        ax.set_xlabel("lanes (members in lockstep per thread)")
        ax.set_title(f"{threads} thread{'s' if threads > 1 else ''}")
        ax.grid(axis="y", alpha=0.3)
    axes[0].set_ylabel("members per core-second / one at a time")
    axes[0].legend(fontsize=8, loc="upper left")
    fig.suptitle(f"Lockstep ensembles, {rounds} rounds ({'; '.join(notes)})", fontsize=8)
    fig.tight_layout()
    fig.savefig(target, metadata={"Date": None})
    print_table(table, thread_counts, rounds)


if __name__ == "__main__":
    main(*sys.argv[1:3])
