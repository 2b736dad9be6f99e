#!/usr/bin/env python3
"""Per-cell profiles of the work-precision sweep (bench/run.sh): where each solver's time goes.

Usage:
  profile.py [--build DIR] [--seconds S] [--detail] PROBLEM SOLVER TOLERANCE
  profile.py [--build DIR] [--seconds S] [--detail] --below RESULTS [RESULTS ...]

The first form profiles one solver on one problem at one tolerance. The second takes the
results folders of full runs of bench/run.sh and profiles every cell below its goal in any of
them (a peer's time ratio below 1.0 at an achieved error of 1e-6 ... 1e-12, or below 1.2 for
odeint-rkf78 and gsl-rk8pd from 1e-8 down): the modern face and the peer, each at the tolerance
of the sweep whose achieved error lies nearest the cell's, in log; then a line beginning with #
compares the two: the peer's evaluations over ours at equal error, its cost per evaluation
against ours from the runs' ratios, and the parts of both (see comparison).

Each profile runs DIR/bench/bench_profile (DIR is build-bench; build its target bench_profile
first) under `perf record` (cpu-clock samples), and prints the counts of one solve, the time per
evaluation of the repeated solves, and the shares in percent of the right-hand side (rhs), the
stage sums (stages), the update with the error estimate, its norm and the step-size control
(error), pow and the rest (with --detail also the 25 places that took the most samples). A
sample in bench_profile goes by its inline chain (llvm-symbolizer), innermost first, to the
first part whose pattern it meets; a sample in GSL by the function it falls in, found through
the step and control types' tables of function pointers (GSL's own functions are static and
have no symbols); pow is libm's; all else is rest. GSL's step function holds its stage sums,
update and error estimate; Odeint's stage sums hold its update.
"""
import argparse
import csv
import math
import os
import re
import subprocess
import sys
import tempfile
from collections import Counter

from goals import goal

PARTS = ("rhs", "stages", "error", "pow", "rest")

# Patterns on the base names (no template arguments, no parameters, no return type) of erk8's
# functions in the inline chain, and on the files of its places (Odeint's parts are its files).
FRAME_PARTS = (
    ("rhs", re.compile(r"(^|:)(\w+_rhs|chain_spring|CountedRhs::operator)$")),
    ("stages", re.compile(r"(^|:)stages$")),
    ("error", re.compile(r"(^|:)(update_and_error|combined_error|BasicErrorEstimate::of|judge"
                         r"|accept|screened|controlled|close_step)$")),
)
FILE_PARTS = (
    ("rhs", re.compile(r"/bench/problems\.hpp:")),
    ("stages", re.compile(r"/odeint/stepper/detail/generic_rk_\w+\.hpp:")),
    ("error", re.compile(r"/erk8/core/error_estimate\.hpp:|/odeint/stepper/"
                         r"(controlled_runge_kutta|explicit_error_generic_rk)\.hpp:")),
)


# The GSL functions of each part: (table symbol, offset of the function's pointer in the table).
GSL_TABLES = {
    "stages": (("gsl_odeiv2_step_rk8pd", 24), ("gsl_odeiv2_step_rkf45", 24)),
    "error": (("gsl_odeiv2_control_standard", 24),),
}
GSL_EXPORTED = {"gsl_odeiv2_control_hadjust": "error"}


def base_name(function):
    """erk8::core::Sums<double> erk8::core::f<...>(...) -> erk8::core::f; a lambda's call
    operator goes by the function that holds the lambda."""
    previous = None
    while previous != function:
        previous = function
        function = re.sub(r"<[^<>]*>|\([^()]*\)|\{[^{}]*\}", "", function)
    words = re.sub(r"\s+const\b", "", function).split()
    # GCC's demangler leaves "::::operator" of a lambda, LLVM's "::'lambda0'::operator".
    return re.sub(r"(::('lambda\d*')?::operator)+$", "", words[-1]) if words else ""


def run(command, text_input=None):
    return subprocess.run(command, input=text_input, capture_output=True, text=True,
                          check=True).stdout


def samples(data):
    """The samples as (ip, dso, symbol), and the executable mappings as (start, end, pgoff, dso)."""
    maps, found = [], []
    mmap = re.compile(r"PERF_RECORD_MMAP2? .*\[(0x[0-9a-f]+)\((0x[0-9a-f]+)\) @ (0x[0-9a-f]+|0) "
                      r".*\]: r-xp (\S+)")
    sample = re.compile(r"^\s*([0-9a-f]+)\s+(.*?)\s*\((\S+)\)\s*$")
    for line in run(["perf", "script", "-i", data, "--show-mmap-events", "-F", "ip,sym,dso"]
                    ).splitlines():
        m = mmap.search(line)
        if m:
            start, length, pgoff = (int(x, 16) for x in m.groups()[:3])
            maps.append((start, start + length, pgoff, m.group(4)))
            continue
        m = sample.match(line)
        if m:
            found.append((int(m.group(1), 16), m.group(3), m.group(2)))
    return found, maps


def inline_chains(binary, addresses):
    """For each address, its inline chain as (function, file:line) pairs, innermost first."""
    out = run(["llvm-symbolizer", "--obj=" + binary, "--inlining", "--demangle",
               "--output-style=GNU", "--print-address"],
              "\n".join(hex(a) for a in addresses) + "\n")
    chains, current = {}, None
    lines = [line for line in out.splitlines() if line]
    i = 0
    while i < len(lines):
        if lines[i].startswith("0x"):
            current = int(lines[i], 16)
            chains[current] = []
            i += 1
            continue
        chains[current].append((lines[i], lines[i + 1] if i + 1 < len(lines) else ""))
        i += 2
    return chains


def part_of_chain(chain):
    """The part of the innermost function in the chain that has one, by its file or name."""
    for function, place in chain:
        for part, pattern in FILE_PARTS:
            if pattern.search(place):
                return part
        name = base_name(function)
        for part, pattern in FRAME_PARTS:
            if pattern.search(name):
                return part
    return "rest"


def gsl_ranges(library):
    """The address ranges of the GSL functions of each part."""
    symbols = {}
    for line in run(["nm", "-D", library]).splitlines():
        fields = line.split()
        if len(fields) == 3:
            symbols[fields[2]] = int(fields[0], 16)
    relocated = {}
    for line in run(["readelf", "-rW", library]).splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] == "R_X86_64_RELATIVE":
            relocated[int(fields[0], 16)] = int(fields[3], 16)
    fde = re.compile(r"FDE .* pc=([0-9a-f]+)\.\.([0-9a-f]+)")
    extents = {}
    for line in run(["readelf", "--debug-dump=frames", library]).splitlines():
        m = fde.search(line)
        if m:
            extents[int(m.group(1), 16)] = int(m.group(2), 16)
    ranges = []
    for part, tables in GSL_TABLES.items():
        for symbol, offset in tables:
            table = relocated.get(symbols.get(symbol, -1))
            function = relocated.get(table + offset) if table is not None else None
            if function in extents:
                ranges.append((function, extents[function], part))
    for symbol, part in GSL_EXPORTED.items():
        if symbols.get(symbol) in extents:
            ranges.append((symbols[symbol], extents[symbols[symbol]], part))
    return ranges


def shares(data, binary):
    """The samples of each part in percent, their total, and the places that took the most."""
    found, maps = samples(data)
    own = sorted({ip for ip, dso, _ in found if dso == binary})
    chains = inline_chains(binary, own) if own else {}
    gsl = {}
    counts = Counter()
    places = Counter()
    for ip, dso, symbol in found:
        place = dso.rsplit("/", 1)[-1] + " " + symbol
        if dso == binary:
            chain = chains.get(ip, [])
            part = part_of_chain(chain)
            place = chain[0][1].rsplit("/", 1)[-1] + " " + " < ".join(
                base_name(f) for f, _ in chain[:3]) if chain else "?"
        elif "libm.so" in dso and "pow" in symbol:
            part = "pow"
        elif "libgsl.so" in dso:
            if dso not in gsl:
                gsl[dso] = gsl_ranges(dso)
            start, _, pgoff, _ = next(m for m in maps if m[3] == dso and m[0] <= ip < m[1])
            address = ip - start + pgoff
            part = next((p for lo, hi, p in gsl[dso] if lo <= address < hi), "rest")
            place += f" {part} function" if part != "rest" else ""
        else:
            part = "rest"
        counts[part] += 1
        places[(part, place)] += 1
    total = sum(counts.values())
    if total == 0:
        sys.exit("profile.py: no samples in " + data)
    percent = {p: 100.0 * counts[p] / total for p in PARTS}
    return percent, total, [(100.0 * n / total, part, place)
                            for (part, place), n in places.most_common(25)]


def profile(binary, problem, solver, tolerance, seconds):
    """One cell: the counts and times bench_profile prints, and the shares of its profile."""
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "perf.data")
        out = run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "10000", "-o", data, binary,
                   problem, solver, f"{tolerance:.6e}", str(seconds)])
        header, values = out.strip().splitlines()[-2:]
        cell = dict(zip(header.split("\t"), values.split("\t")))
        percent, total, places = shares(data, binary)
    return cell, percent, total, places


def read_tsv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def cells_below(folders):
    """The cells below their goal in any run: (problem, level, peer) -> the time ratios of the
    runs and the evaluation ratio."""
    below = {}
    ratios = {}
    for folder in folders:
        for row in read_tsv(os.path.join(folder, "ratios.tsv")):
            key = (row["problem"], float(row["level"]), row["solver"])
            ratios.setdefault(key, []).append(
                (float(row["time_ratio"]), float(row["evaluation_ratio"])))
    for key, values in ratios.items():
        least = goal(key[2], key[1])
        if least is not None and min(t for t, _ in values) < least:
            below[key] = ([t for t, _ in values], values[0][1])
    return dict(sorted(below.items(), key=lambda kv: (kv[0][0], kv[0][2], -kv[0][1])))


def comparison(ours, theirs, time_ratio, evaluation_ratio):
    """One line on a cell. The profiles' own times per evaluation vary with the machine's load;
    the runs' interleaved time ratio T and evaluation ratio E give the peer's cost per evaluation
    as T / E of ours, and the shares split both: per 100 of our cost per evaluation, the parts of
    ours and of the peer's. The arithmetic is the stage sums and the error part together, as
    GSL's step function holds both; then the share of the trial steps rejected."""
    def rejected(cell):
        tries = int(cell["steps"]) + max(int(cell["rejected"]), 0)
        return 100.0 * max(int(cell["rejected"]), 0) / tries
    scale = 100.0 * time_ratio / evaluation_ratio
    (a, pa), (b, pb) = ours, theirs
    parts = {"arithmetic": ("stages", "error"), "pow": ("pow",), "rhs": ("rhs",),
             "rest": ("rest",)}
    text = ", ".join(f"{name} {sum(pa[p] for p in keys):.0f} / "
                     f"{scale * sum(pb[p] for p in keys) / 100.0:.0f}"
                     for name, keys in parts.items())
    return (f"cost per evaluation 100 / {scale:.0f} (profiles: {a['ns_per_evaluation']} / "
            f"{b['ns_per_evaluation']} ns): {text}; tries rejected {rejected(a):.0f} % / "
            f"{rejected(b):.0f} %")


def nearest_tolerance(rows, problem, solver, level):
    """The tolerance of the sweep whose achieved error is nearest the level, in log."""
    points = [(abs(math.log(float(r["error"]) / level)), float(r["tolerance"])) for r in rows
              if r["problem"] == problem and r["solver"] == solver and not r["failure"]
              and float(r["error"]) > 0.0]
    return min(points)[1]


COLUMNS = ("evaluations", "steps", "rejected", "ns_per_evaluation")


def print_profile(label, cell, percent, total, places, detail):
    print(f"{label}\t{cell['solver']}\t{float(cell['tolerance']):.2e}\t" +
          "\t".join(cell[c] for c in COLUMNS) + "\t" +
          "\t".join(f"{percent[p]:.1f}" for p in PARTS) + f"\t{total}")
    if detail:
        for share, part, place in places:
            print(f"    {share:5.1f}  {part:6}  {place}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--detail", action="store_true",
                        help="also the 25 places that took the most samples, with their parts")
    parser.add_argument("--below", nargs="+", metavar="RESULTS")
    parser.add_argument("cell", nargs="*", metavar="PROBLEM SOLVER TOLERANCE")
    args = parser.parse_args()
    binary = os.path.realpath(os.path.join(args.build, "bench", "bench_profile"))
    if not os.access(binary, os.X_OK):
        sys.exit(f"profile.py: no {binary}; build it: cmake --build {args.build} "
                 "--target bench_profile")
    print("cell\tsolver\ttolerance\t" + "\t".join(COLUMNS) + "\t" + "\t".join(PARTS) +
          "\tsamples")
    if not args.below:
        if len(args.cell) != 3:
            parser.error("give PROBLEM SOLVER TOLERANCE, or --below RESULTS ...")
        problem, solver, tolerance = args.cell
        print_profile(problem, *profile(binary, problem, solver, float(tolerance),
                                        args.seconds), args.detail)
        return
    rows = read_tsv(os.path.join(args.below[0], "workprecision.tsv"))
    for (problem, level, peer), (times, evaluations) in cells_below(args.below).items():
        label = f"{problem} {level:.0e} {peer} " + "/".join(f"{t:.2f}" for t in times)
        found = []
        for solver in ("erk8-modern", peer):
            tolerance = nearest_tolerance(rows, problem, solver, level)
            cell, percent, total, places = profile(binary, problem, solver, tolerance,
                                                   args.seconds)
            print_profile(label, cell, percent, total, places, args.detail)
            found.append((cell, percent))
        time_ratio = sum(times) / len(times)
        print(f"# {label}: evaluations x{evaluations:.2f}; "
              + comparison(*found, time_ratio, evaluations))
        sys.stdout.flush()


if __name__ == "__main__":
    try:
        main()
    except subprocess.CalledProcessError as e:
        sys.exit(f"profile.py: {' '.join(e.cmd)} failed: {e.stderr.strip()}")
