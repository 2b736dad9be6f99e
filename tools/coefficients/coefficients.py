#!/usr/bin/env python3
"""Derives the coefficient set of the 8(5,3) Runge-Kutta pair and its dense output of order 7
from the order conditions, and checks the constants of include/erk8/core/coefficients.hpp.

    coefficients.py derive [--write PATH] [--write-digits PATH]
        print the set (40 digits) or write the double header and the 64-digit header
    coefficients.py check [PATH] [--digits PATH] [--no-derive]
        verify both headers

Needs Python 3 and mpmath only.
"""
import argparse
import functools
import math
import pathlib
import re
import sys

import mpmath as mp
from mpmath import mpf

# Working precision of the derivation, in decimal digits: 26 digits beyond those written to the
# 64-digit header, so that rounding them to 64 digits is certain (verify_derivation).
DPS = 90
PRINT_DIGITS = 40   # digits printed by `derive`
HEADER_DIGITS = 30  # digits written to the header of doubles
DIGITS = 64         # digits written to the header of decimal strings, for wider types
ROOT = pathlib.Path(__file__).resolve().parents[2]
HEADER = ROOT / "include" / "erk8" / "core" / "coefficients.hpp"
DIGITS_HEADER = ROOT / "include" / "erk8" / "core" / "coefficient_digits.hpp"
UNIT = mpf(2) ** -53  # unit roundoff of a double
DIGITS_UNIT = mpf(10) ** (1 - DIGITS) / 2  # relative rounding of a DIGITS-digit decimal
MAX_LISTED = 10      # violated conditions listed by `check`

# ---------------------------------------------------------------------------------------------
# Structure of the method. Stages are numbered from 1; stage 13 is the next step's first stage
# (c13 = 1, a13_j = b_j), stages 14 to 16 serve the dense output only.

NODE_STAGES = [*range(2, 13), 14, 15, 16]
COUPLED = {2: [1], 3: [1, 2], 4: [1, 3], 5: [1, 3, 4], 6: [1, 4, 5],
           **{i: [1, *range(4, i)] for i in range(7, 13)},
           14: [1, 7, 8, 9, 10, 11, 12, 13],
           15: [1, 6, 7, 8, 11, 12, 13, 14],
           16: [1, 6, 7, 8, 9, 13, 14, 15]}
WEIGHTED = [1, *range(6, 13)]   # stages with a weight b_j or e_j
THIRD = [1, 9, 12]              # stages with a third-order weight t_j
DENSE = [1, *range(6, 17)]      # stages with dense-output coefficients q_kj
BLOCKS = [4, 5, 6, 7]           # dense-output blocks with coefficients q_kj
STAGES = 16

GROUPS = [
    ("Nodes c_i (c1 = 0; c13 = 1 is the next step's first stage).",
     [f"C{i}" for i in NODE_STAGES]),
    ("Couplings a_ij of the twelve stages, by stage.",
     [f"A{i}_{j}" for i in range(2, 13) for j in COUPLED[i]]),
    ("Weights b_j of the eighth-order solution (b2 = b3 = b4 = b5 = 0).",
     [f"B{j}" for j in WEIGHTED]),
    ("Third-order weights t_j: quadrature on the nodes 0, c9 and 1.",
     [f"T{j}" for j in THIRD]),
    ("Fifth-order error weights e_j: b less a fifth-order set of weights.",
     [f"E{j}" for j in WEIGHTED]),
    ("Couplings of the dense-output stages 14 to 16 (stage 13 is f at the new solution).",
     [f"A{i}_{j}" for i in (14, 15, 16) for j in COUPLED[i]]),
    *((f"Dense-output coefficients q_{k},j of block {k}.", [f"Q{k}_{j}" for j in DENSE])
      for k in BLOCKS),
]
NAMES = [name for _, names in GROUPS for name in names]

PREAMBLE = """\
// The coefficient set of the explicit Runge-Kutta method: the embedded 8(5,3) pair with twelve
// stages and its continuous extension of order 7 (three further stages, 14 to 16).
//
// The constants satisfy the order conditions: order 8 for the weights b, order 5 for the weights
// b - e of the fifth-order estimator, order 3 for the third-order weights t, and order 7 of the
// dense output for every position in the step. Each is written with {digits} significant digits of its
// exact value; the compiler rounds it to the nearest double. tools/coefficients derives them and
// checks this file.
#pragma once

namespace erk8::coef {{
"""
POSTAMBLE = "\n}  // namespace erk8::coef\n"

DIGITS_PREAMBLE = """\
// The coefficient set of include/erk8/core/coefficients.hpp, each constant under the same name
// as its exact value correctly rounded to {digits} significant digits, as a decimal string: the
// types wider than double convert these (strtold, strtoflt128, Boost.Multiprecision's string
// constructor). tools/coefficients derives them and checks this file.
#pragma once

namespace erk8::coef::digits {{
"""
DIGITS_POSTAMBLE = "\n}  // namespace erk8::coef::digits\n"

# ---------------------------------------------------------------------------------------------
# Rooted trees and elementary weights. A tree is the sorted tuple of the subtrees at its root;
# () is the single vertex.


@functools.lru_cache(maxsize=None)
def order(tree):
    return 1 + sum(order(child) for child in tree)


@functools.lru_cache(maxsize=None)
def gamma(tree):
    return order(tree) * math.prod(gamma(child) for child in tree)


def tree_name(tree):
    return "*" if not tree else "[" + ",".join(tree_name(child) for child in tree) + "]"


@functools.lru_cache(maxsize=None)
def rooted_trees(max_order):
    """All rooted trees with at most max_order vertices, by increasing order."""
    trees = [()]
    for n in range(2, max_order + 1):
        trees += list(forests(n - 1, trees, len(trees)))
    return tuple(trees)


def forests(total, trees, limit):
    """The multisets of trees[:limit] with `total` vertices in all, each once."""
    if total == 0:
        yield ()
        return
    for i in range(limit):
        if order(trees[i]) <= total:
            for rest in forests(total - order(trees[i]), trees, i + 1):
                yield (trees[i],) + rest


def elementary_weights(A, trees):
    """Phi(t) per stage for every tree: Phi(*) = 1, Phi([t1, ..., tm]) = prod_k A Phi(tk)."""
    phi, a_phi = {}, {}
    couplings = [[(j, a) for j, a in enumerate(row) if a] for row in A]
    for tree in trees:
        value = [mpf(1)] * len(A)
        for child in tree:
            if child not in a_phi:
                a_phi[child] = [mp.fdot((a, phi[child][j]) for j, a in row) for row in couplings]
            value = [x * y for x, y in zip(value, a_phi[child])]
        phi[tree] = value
    return phi


@functools.lru_cache(maxsize=None)
def dense_basis():
    """alpha[m][k - 1] with theta^m = sum_k alpha[m][k - 1] P_k(theta), m, k = 1 ... 7, for the
    basis P_k = theta^ceil(k/2) (1 - theta)^floor(k/2) of the dense-output polynomial."""
    def coefficient(k, m):  # of theta^m in P_k
        r = m - (k + 1) // 2
        return (-1) ** r * math.comb(k // 2, r) if 0 <= r <= k // 2 else 0
    basis = mp.matrix([[coefficient(k, m) for k in range(1, 8)] for m in range(1, 8)])
    inverse = mp.inverse(basis)
    return {m: [inverse[k, m - 1] for k in range(7)] for m in range(1, 8)}


# ---------------------------------------------------------------------------------------------
# The method as arrays, from a dict of named constants (missing constants count as zero).

def tableau(coef):
    """Nodes c and couplings A of all 16 stages, 0-based; row 13 of A holds the weights b."""
    c = [mpf(0)] * STAGES
    for i in NODE_STAGES:
        c[i - 1] = coef.get(f"C{i}", mpf(0))
    c[12] = mpf(1)
    A = [[mpf(0)] * STAGES for _ in range(STAGES)]
    for i, columns in COUPLED.items():
        for j in columns:
            A[i - 1][j - 1] = coef.get(f"A{i}_{j}", mpf(0))
    A[12] = vector(coef, "B")
    return c, A


def vector(coef, prefix):
    """The weights prefix1 ... prefix16 as a list (missing ones zero)."""
    return [coef.get(f"{prefix}{j}", mpf(0)) for j in range(1, STAGES + 1)]


def dense_weights(coef):
    """w_1 ... w_7 with u(theta) = y0 + h sum_k P_k(theta) sum_j w_kj k_j, from the blocks
    r1 = h sum_j b_j k_j, r2 = h k1 - r1, r3 = r1 - h k13 - r2, r_k = h sum_j q_kj k_j."""
    b = vector(coef, "B")
    k1, k13 = ([mpf(j == i) for j in range(1, STAGES + 1)] for i in (1, 13))
    w2 = [x - y for x, y in zip(k1, b)]
    w3 = [x - y - z for x, y, z in zip(b, k13, w2)]
    return [b, w2, w3, *(vector(coef, f"Q{k}_") for k in BLOCKS)]


def inverse_gamma(tree):
    """Right side of the order condition of a tree."""
    return mpf(1) / gamma(tree)


def dense_rhs(tree, k):
    """Right side of the condition of block k for a tree: theta^order / gamma in the basis P."""
    return dense_basis()[order(tree)][k - 1] / gamma(tree)


def condition_residuals(coef):
    """Every condition as (description, residual, size): rounding each constant by a relative
    u moves the residual by at most about u * size. For a tree of order r, size is r times the
    sum of the magnitudes of the terms, each a product of r constants."""
    c, A = tableau(coef)
    phi = elementary_weights(A, rooted_trees(8))
    phi_abs = elementary_weights([[abs(a) for a in row] for row in A], rooted_trees(8))
    b, e = vector(coef, "B"), vector(coef, "E")
    sets = [("weights b", b, 8, inverse_gamma),
            ("weights b - e", [x - y for x, y in zip(b, e)], 5, inverse_gamma),
            ("weights t", vector(coef, "T"), 3, inverse_gamma)]
    sets += [(f"dense output, block {k}", w, 7, functools.partial(dense_rhs, k=k))
             for k, w in enumerate(dense_weights(coef), start=1)]
    for label, w, max_order, rhs in sets:
        w_abs = [abs(x) for x in w]
        for tree in rooted_trees(max_order):
            yield (f"order condition of the {label}, tree {tree_name(tree)} (order {order(tree)})",
                   mp.fdot(w, phi[tree]) - rhs(tree), order(tree) * mp.fdot(w_abs, phi_abs[tree]))
    for i in NODE_STAGES:
        yield (f"row sum of stage {i} = c{i}", mp.fsum(A[i - 1]) - c[i - 1],
               mp.fsum(abs(a) for a in A[i - 1]) + abs(c[i - 1]))


# ---------------------------------------------------------------------------------------------
# Linear algebra and nonlinear least squares.

def solve(rows, rhs):
    """The solution of a square linear system."""
    return list(mp.lu_solve(mp.matrix(rows), mp.matrix(rhs)))


def moment_rows(c, columns, count):
    """Rows [c_j^q for j in columns] for q = 0 ... count - 1."""
    return [[c[j - 1] ** q for j in columns] for q in range(count)]


def moments(c, columns, x, count):
    """The weights w_j on the nodes of `columns` with sum_j w_j c_j^(q-1) = x^q / q,
    q = 1 ... count: a quadrature rule for x = 1, the stage conditions of a stage at x."""
    return solve(moment_rows(c, columns, count), [x ** q / q for q in range(1, count + 1)])


def affine_family(equations, unknowns):
    """Solutions of a consistent linear system, possibly rank-deficient, given as a list of
    ({unknown: coefficient}, rhs): the minimum-norm solution and a null-space basis."""
    M = mp.matrix([[row.get(u, 0) for u in unknowns] for row, _ in equations])
    rhs = mp.matrix([value for _, value in equations])
    U, S, V = mp.svd_r(M, full_matrices=True)
    rank = sum(1 for s in S if s > S[0] * mpf(10) ** (-DPS // 2))
    projected = U.T * rhs
    x0 = sum((V[k, :].T * (projected[k] / S[k]) for k in range(rank)), mp.matrix(len(unknowns), 1))
    if mp.norm(M * x0 - rhs) > mpf(10) ** (-DPS // 2):
        raise ArithmeticError("inconsistent linear system")
    return x0, [V[k, :].T for k in range(rank, len(unknowns))]


def least_squares(rows, rhs_list):
    """Least-squares solutions of M x = rhs for M (given by rows) of full column rank, by the
    normal equations at twice the precision, and the stacked residual."""
    with mp.workdps(2 * DPS):
        columns = list(zip(*rows))
        inverse = mp.inverse(mp.matrix([[mp.fdot(u, v) for v in columns] for u in columns]))
        solutions = [inverse * mp.matrix([mp.fdot(u, rhs) for u in columns]) for rhs in rhs_list]
    residual = [mp.fdot(row, x) - value
                for x, rhs in zip(solutions, rhs_list) for row, value in zip(rows, rhs)]
    return [list(x) for x in solutions], mp.matrix(residual)


def levenberg_marquardt(residuals, p):
    """Minimises |residuals(p)| from p; Jacobian by forward differences. Returns p."""
    tolerance, delta, damping = mpf(10) ** (12 - DPS), mpf(10) ** (-DPS // 2), mpf("1e-3")
    r = residuals(p)
    for _ in range(200):
        J = mp.matrix(r.rows, p.rows)
        for k in range(p.rows):
            shifted = p.copy()
            shifted[k] += delta
            J[:, k] = (residuals(shifted) - r) / delta
        normal, gradient = J.T * J, J.T * r
        while damping < 1e30:
            damped = normal.copy()
            for k in range(p.rows):
                damped[k, k] *= 1 + damping
            step = mp.lu_solve(damped, -gradient)
            if mp.norm(step) <= tolerance * (1 + mp.norm(p)):
                return p + step
            trial = residuals(p + step)
            if mp.norm(trial) < mp.norm(r):
                p, r, damping = p + step, trial, damping / 10
                break
            damping *= 10
        else:
            break
    raise ArithmeticError("Levenberg-Marquardt iteration did not converge")


def solve_family(coef, equations, unknowns, residuals):
    """Fixes the unknowns (names) from linear equations and, within their solution family,
    the residuals of the order conditions, started from the minimum-norm solution."""
    x0, basis = affine_family(equations, unknowns)

    def assign(p):
        x = x0 + sum((pk * n for pk, n in zip(p, basis)), mp.matrix(len(unknowns), 1))
        coef.update(zip(unknowns, x))

    def family_residuals(p):
        assign(p)
        return residuals(coef)

    assign(levenberg_marquardt(family_residuals, mp.matrix(len(basis), 1)))


def stage_equations(c, stages, count):
    """The stage conditions sum_j a_ij c_j^(q-1) = c_i^q / q, q = 1 ... count, of the stages."""
    return [({f"A{i}_{j}": c[j - 1] ** (q - 1) for j in COUPLED[i]}, c[i - 1] ** q / q)
            for i in stages for q in range(1, count + 1)]


# ---------------------------------------------------------------------------------------------
# Derivation.

def derive():
    """The coefficient set, as a dict name -> mpf, at DPS digits."""
    with mp.workdps(DPS):
        coef = {}
        derive_nodes(coef)
        c, _ = tableau(coef)
        for i in range(2, 9):  # square systems of stage conditions
            coef.update(zip((f"A{i}_{j}" for j in COUPLED[i]),
                            moments(c, COUPLED[i], c[i - 1], len(COUPLED[i]))))
        coef.update(zip((f"B{j}" for j in WEIGHTED), moments(c, WEIGHTED, mpf(1), 8)))
        derive_stages_9_to_12(coef, c)
        coef.update(zip((f"T{j}" for j in THIRD), moments(c, THIRD, mpf(1), 3)))
        derive_error_weights(coef, c)
        derive_dense_output(coef, c)
        verify_derivation(coef)
        return coef


def derive_nodes(coef):
    c4, c5 = (6 - mp.sqrt(6)) / 30, (6 + mp.sqrt(6)) / 30
    c3 = 2 * c4 / 3
    values = [2 * c3 / 3, c3, c4, c5, *(mpf(p) / q for p, q in [
        (1, 3), (1, 4), (4, 13), (127, 195), (3, 5), (6, 7), (1, 1), (1, 10), (1, 5), (7, 9)])]
    coef.update(zip((f"C{i}" for i in NODE_STAGES), values))


def derive_stages_9_to_12(coef, c):
    """Stage conditions q = 1 ... 5 and sum_i b_i a_ij = b_j (1 - c_j), j = 4 ... 11, leave a
    family of couplings; the order conditions up to order 8 fix it."""
    _, A = tableau(coef)
    b = vector(coef, "B")
    equations = stage_equations(c, range(9, 13), 5)
    for j in range(4, 12):
        known = mp.fsum(b[i - 1] * A[i - 1][j - 1] for i in range(j + 1, 9))
        equations.append(({f"A{i}_{j}": b[i - 1] for i in range(max(9, j + 1), 13)},
                          b[j - 1] * (1 - c[j - 1]) - known))
    unknowns = [f"A{i}_{j}" for i in range(9, 13) for j in COUPLED[i]]

    def residuals(coef):
        _, A = tableau(coef)
        phi = elementary_weights(A, rooted_trees(8))
        return mp.matrix([mp.fdot(b, phi[t]) - inverse_gamma(t) for t in rooted_trees(8)])

    solve_family(coef, equations, unknowns, residuals)


def derive_error_weights(coef, c):
    """e1, e6 and e12 = -b12/2 given; e7 ... e11 from sum_j e_j c_j^q = 0, q = 0 ... 4."""
    given = {1: mpf(116092271) / 8848465920, 6: mpf(-1871647) / 1527680, 12: -coef["B12"] / 2}
    rest = [7, 8, 9, 10, 11]
    known = [mp.fdot(row, given.values()) for row in moment_rows(c, given, 5)]
    coef.update((f"E{j}", value) for j, value in given.items())
    coef.update(zip((f"E{j}" for j in rest), solve(moment_rows(c, rest, 5), [-x for x in known])))


def derive_dense_output(coef, c):
    """Stage conditions q = 1 ... 6 for stages 14 to 16 leave a family of couplings; for given
    couplings the blocks q_4 ... q_7 solve a linear least-squares problem, and the couplings
    are those for which it is exact: the order-7 conditions hold for every theta."""
    trees = rooted_trees(7)
    rhs = [[dense_rhs(t, k) for t in trees] for k in BLOCKS]

    def blocks(coef):
        _, A = tableau(coef)
        phi = elementary_weights(A, trees)
        return least_squares([[phi[t][j - 1] for j in DENSE] for t in trees], rhs)

    unknowns = [f"A{i}_{j}" for i in (14, 15, 16) for j in COUPLED[i]]
    solve_family(coef, stage_equations(c, (14, 15, 16), 6), unknowns,
                 lambda coef: blocks(coef)[1])
    for k, q in zip(BLOCKS, blocks(coef)[0]):
        coef.update(zip((f"Q{k}_{j}" for j in DENSE), q))


def verify_derivation(coef):
    """Guards against a derivation that stopped short: every condition must hold to DPS digits,
    and no constant may lie so near a tie between two DIGITS-digit decimals that its rounding
    would depend on the last digits of the working precision."""
    worst = max(abs(r) / (1 + size) for _, r, size in condition_residuals(coef))
    if worst > mpf(10) ** (20 - DPS):
        raise ArithmeticError(f"derived set misses the order conditions by {mp.nstr(worst, 3)}")
    margin = mpf(10) ** (16 - DPS)
    near_tie = [n for n in NAMES if len({mp.nstr(coef[n] * (1 + s * margin), DIGITS)
                                         for s in (-1, 1)}) > 1]
    if near_tie:
        raise ArithmeticError(f"{', '.join(near_tie)}: too near a tie to round to {DIGITS} digits")


# ---------------------------------------------------------------------------------------------
# The headers.

def format_header(coef, digits=HEADER_DIGITS):
    """The header of doubles, each constant written with `digits` digits."""
    return format_constants(PREAMBLE.format(digits=digits), POSTAMBLE,
                            lambda n: f"inline constexpr double {n} = {mp.nstr(coef[n], digits)};")


def format_digits_header(coef):
    """The header of decimal strings, each constant correctly rounded to DIGITS digits."""
    return format_constants(
        DIGITS_PREAMBLE.format(digits=DIGITS), DIGITS_POSTAMBLE,
        lambda n: f'inline constexpr char {n}[] =\n    "{mp.nstr(coef[n], DIGITS)}";')


def format_constants(preamble, postamble, definition):
    lines = [preamble]
    for comment, names in GROUPS:
        lines.append(f"\n// {comment}\n")
        lines += [definition(n) + "\n" for n in names]
    return "".join(lines) + postamble


CONSTANT = re.compile(r"^\s*inline\s+constexpr\s+double\s+(\w+)\s*=\s*([-+0-9.eE]+)\s*;", re.M)
DIGITS_CONSTANT = re.compile(
    r'^\s*inline\s+constexpr\s+char\s+(\w+)\s*\[\]\s*=\s*"([-+0-9.eE]+)"\s*;', re.M)


def read_header(path, pattern=CONSTANT):
    """The constants of a header, as a list of (name, decimal string)."""
    return pattern.findall(pathlib.Path(path).read_text())


def nearest_double(x):
    """x rounded to the nearest double."""
    with mp.workprec(53):
        return float(+x)


# ---------------------------------------------------------------------------------------------
# Check.

def check(path, derived=None, compare=True):
    """Failure messages for the header of doubles (none when it is right). Checks the set of
    names, the order conditions and row sums of the doubles, and unless compare is false, that
    every constant is the correctly rounded derived value (derived: the result of derive(),
    computed if None)."""
    values, failures = named_constants(read_header(path))
    if failures:
        return failures
    with mp.workdps(DPS):
        doubles = {n: mpf(float(s)) for n, s in values.items()}
        if doubles["A2_1"] != doubles["C2"]:
            failures.append("A2_1: differs from C2")
        failures += condition_failures(doubles, UNIT)
        if compare:
            failures += rounding_failures(values, derived or derive())
    return failures


def check_digits(path, derived=None, compare=True):
    """Failure messages for the header of decimal strings: the set of names, the order conditions
    of the decimals within their rounding to DIGITS digits, and unless compare is false, that
    every string is the derived value correctly rounded to DIGITS digits."""
    values, failures = named_constants(read_header(path, DIGITS_CONSTANT))
    if failures:
        return failures
    with mp.workdps(DPS):
        failures += condition_failures({n: mpf(s) for n, s in values.items()}, DIGITS_UNIT)
        if compare:
            failures += digits_failures(values, derived or derive())
    return failures


def named_constants(constants):
    """The constants (name, decimal) as a dict, and the failures of their set of names."""
    names = [n for n, _ in constants]
    failures = [f"{n}: not a constant of the method (a zero coupling or weight?)"
                for n in names if n not in NAMES]
    failures += [f"{n}: missing" for n in NAMES if n not in names]
    failures += [f"{n}: defined {names.count(n)} times" for n in NAMES if names.count(n) > 1]
    return dict(constants), failures


def condition_failures(coef, unit):
    """The conditions that the constants, each rounded by a relative `unit`, violate beyond twice
    the bound that rounding allows (at most MAX_LISTED of them listed)."""
    violated = [f"{label}: residual {mp.nstr(residual, 3)} exceeds the rounding bound "
                f"{mp.nstr(2 * unit * size, 3)}"
                for label, residual, size in condition_residuals(coef)
                if abs(residual) > 2 * unit * size]
    if len(violated) > MAX_LISTED:
        return violated[:MAX_LISTED] + [f"... and {len(violated) - MAX_LISTED} further conditions"]
    return violated


def rounding_failures(values, derived):
    """Failure messages for the decimals `values` (name -> string) that do not round to the
    nearest double of the derived value, or are not its correctly rounded 30 digits."""
    failures = []
    for name in NAMES:
        exact, written = derived[name], values[name]
        if float(written) != nearest_double(exact):
            failures.append(f"{name}: {written} gives the double {float(written)!r}, but the "
                            f"nearest double of the derived value {mp.nstr(exact, 35)} is "
                            f"{nearest_double(exact)!r}")
        elif written != mp.nstr(exact, HEADER_DIGITS):
            failures.append(f"{name}: {written} is not the {HEADER_DIGITS}-digit value "
                            f"{mp.nstr(exact, HEADER_DIGITS)} of the derived constant")
    return failures


def digits_failures(values, derived):
    """Failure messages for the decimals `values` (name -> string) that are not the derived
    value correctly rounded to DIGITS digits."""
    return [f"{name}: {values[name]} is not the {DIGITS}-digit value "
            f"{mp.nstr(derived[name], DIGITS)} of the derived constant"
            for name in NAMES if values[name] != mp.nstr(derived[name], DIGITS)]


# ---------------------------------------------------------------------------------------------

def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    derive_cmd = commands.add_parser("derive", help="derive the coefficient set")
    derive_cmd.add_argument("--write", metavar="PATH", help="write the header of doubles to PATH")
    derive_cmd.add_argument("--write-digits", metavar="PATH",
                            help=f"write the header of {DIGITS}-digit decimal strings to PATH")
    check_cmd = commands.add_parser("check", help="check the constants of both headers")
    check_cmd.add_argument("path", nargs="?", default=HEADER, help="the header of doubles")
    check_cmd.add_argument("--digits", metavar="PATH", default=DIGITS_HEADER,
                           help="the header of decimal strings")
    check_cmd.add_argument("--no-derive", action="store_true",
                           help="check the order conditions only, without the derivation")
    args = parser.parse_args(argv)

    if args.command == "derive":
        coef = derive()
        if args.write:
            pathlib.Path(args.write).write_text(format_header(coef))
        if args.write_digits:
            pathlib.Path(args.write_digits).write_text(format_digits_header(coef))
        if not (args.write or args.write_digits):
            sys.stdout.write(format_header(coef, PRINT_DIGITS))
        return 0
    derived = None if args.no_derive else derive()
    status = 0
    for path, checker in [(args.path, check), (args.digits, check_digits)]:
        status |= report(path, checker(path, derived, compare=not args.no_derive), args.no_derive)
    return status


def report(path, failures, no_derive):
    """Prints the failures of a header, or that it is right; returns the exit status."""
    for failure in failures:
        print(f"{path}: {failure}", file=sys.stderr)
    if failures:
        print(f"{path}: {len(failures)} failure(s)", file=sys.stderr)
        return 1
    what = "order conditions hold" if no_derive else \
        "order conditions hold and every constant is the correctly rounded derived value"
    print(f"{path}: {len(NAMES)} constants, {what}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
