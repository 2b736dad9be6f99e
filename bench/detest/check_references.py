"""Checks DETEST's references at t = 20 (reference.tsv) independently of the C++ code.

- Every problem without a closed form (A5, B1, B3, B5, C5, E2, E3) is integrated again with
  mpmath.odefun (a Taylor series method in arbitrary precision) at 35 digits, from equations
  written out here anew; with --closed, the problems with a closed form too (not C4, whose 51
  components take minutes), which checks each formula and its equations against each other.
- A5 and B5 have solutions the table does not use: A5 follows the logarithmic spiral
  r = 4 exp(pi/2 - theta) through (0, 4), B5 is (sn, cn, dn)(t | m = 0.51).
- C5's constants: the semi-major axes that vis-viva gives for each planet's heliocentric
  state must be those of Jupiter, Saturn, Uranus, Neptune and Pluto (5.2, 9.5, 19.2, 30.1, 39.5
  astronomical units); a wrong gravitational constant or time unit shows at once.

Each constant is the double the C++ code uses (mpmath converts a float exactly). Prints, per
check, the scaled difference max_i |a_i - ref_i| / (1 + |ref_i|) to reference.tsv; exits 1 if
any exceeds 1e-24 (the table's own integrations agree with second runs to 1e-23 or better).

Usage: check_references.py [--closed]   (about 3.5 minutes; with --closed about 6)
"""
import math
import os
import sys
import time

import mpmath
from mpmath import mp, mpf

mp.dps = 35
T_END = 20
LIMIT = mpf("1e-24")
HERE = os.path.dirname(os.path.abspath(__file__))


def read_references(path):
    refs = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or line.startswith("problem") or not line.strip():
                continue
            name, index, value = line.split("\t")[:3]
            refs.setdefault(name, []).append(mpf(value))
            assert len(refs[name]) == int(index) + 1, line
    return refs


def unit_vector(n):
    return [mpf(1)] + [mpf(0)] * (n - 1)


def chain(y):
    n = len(y)
    return [(y[i - 1] if i > 0 else 0) - 2 * y[i] + (y[i + 1] if i < n - 1 else 0) for i in range(n)]


def orbit(pericentre, eccentricity):
    def rhs(t, y):
        r3 = (y[0] ** 2 + y[1] ** 2) ** mpf(1.5)
        return [y[2], y[3], -y[0] / r3, -y[1] / r3]

    speed = math.sqrt((1.0 + eccentricity) / (1.0 - eccentricity))  # a double, as in C++
    return rhs, [mpf(pericentre), mpf(0), mpf(0), mpf(speed)]


C5_GRAVITY = 2.95912208286
C5_SUN = 1.00000597682
C5_MASSES = [0.000954786104043, 0.000285583733151, 0.0000437273164546, 0.0000517759138449,
             0.00000277777777778]
C5_POSITIONS = [[3.42947415189, 3.35386959711, 1.35494901715],
                [6.64145542550, 5.97156957878, 2.18231499728],
                [11.2630437207, 14.6952576794, 6.27960525067],
                [-30.1552268759, 1.65699966404, 1.43785752721],
                [-21.1238353380, 28.4465098142, 15.3882659679]]
C5_VELOCITIES = [[-0.557160570446, 0.505696783289, 0.230578543901],
                 [-0.415570776342, 0.365682722812, 0.169143213293],
                 [-0.325325669158, 0.189706021964, 0.0877265322780],
                 [-0.0240476254170, -0.287659532608, -0.117219543175],
                 [-0.176860753121, -0.216393453025, -0.0148647893090]]
C5_SEMI_MAJOR_AXES = [5.20, 9.55, 19.2, 30.1, 39.5]  # the planets' own, in astronomical units


def planets(t, y):
    p = [y[3 * i:3 * i + 3] for i in range(5)]
    r3 = [(q[0] ** 2 + q[1] ** 2 + q[2] ** 2) ** mpf(1.5) for q in p]
    acc = []
    for i in range(5):
        for c in range(3):
            total = -(C5_SUN + C5_MASSES[i]) * p[i][c] / r3[i]
            for j in range(5):
                if j != i:
                    d3 = sum((p[j][k] - p[i][k]) ** 2 for k in range(3)) ** mpf(1.5)
                    total += C5_MASSES[j] * ((p[j][c] - p[i][c]) / d3 - p[j][c] / r3[j])
            acc.append(C5_GRAVITY * total)
    return list(y[15:]) + acc


def e1(t, y):
    x = t + 1
    return [y[1], -(y[1] / x + (1 - mpf(0.25) / (x * x)) * y[0])]


# name: (right-hand side, initial state, has a closed form)
PROBLEMS = {
    "A1": (lambda t, y: [-y[0]], [mpf(1)], True),
    "A2": (lambda t, y: [-y[0] ** 3 / 2], [mpf(1)], True),
    "A3": (lambda t, y: [y[0] * mpmath.cos(t)], [mpf(1)], True),
    "A4": (lambda t, y: [y[0] / 4 * (1 - mpf(0.05) * y[0])], [mpf(1)], True),
    "A5": (lambda t, y: [(y[0] - t) / (y[0] + t)], [mpf(4)], False),
    "B1": (lambda t, y: [2 * (y[0] - y[0] * y[1]), -(y[1] - y[0] * y[1])], [mpf(1), mpf(3)], False),
    "B2": (lambda t, y: [-y[0] + y[1], y[0] - 2 * y[1] + y[2], y[1] - y[2]],
           [mpf(2), mpf(0), mpf(1)], True),
    "B3": (lambda t, y: [-y[0], y[0] - y[1] ** 2, y[1] ** 2], [mpf(1), mpf(0), mpf(0)], False),
    "B4": (lambda t, y: [-y[1] - y[0] * y[2] / mpmath.hypot(y[0], y[1]),
                         y[0] - y[1] * y[2] / mpmath.hypot(y[0], y[1]),
                         y[0] / mpmath.hypot(y[0], y[1])], [mpf(3), mpf(0), mpf(0)], True),
    "B5": (lambda t, y: [y[1] * y[2], -y[0] * y[2], -mpf(0.51) * y[0] * y[1]],
           [mpf(0), mpf(1), mpf(1)], False),
    "C1": (lambda t, y: [-y[0]] + [y[i - 1] - y[i] for i in range(1, 9)] + [y[8]],
           unit_vector(10), True),
    "C2": (lambda t, y: [-y[0]] + [i * y[i - 1] - (i + 1) * y[i] for i in range(1, 9)] + [9 * y[8]],
           unit_vector(10), True),
    "C3": (lambda t, y: chain(y), unit_vector(10), True),
    "C5": (planets, [mpf(v) for q in C5_POSITIONS + C5_VELOCITIES for v in q], False),
    "D1": orbit(0.9, 0.1) + (True,),
    "D2": orbit(0.7, 0.3) + (True,),
    "D3": orbit(0.5, 0.5) + (True,),
    "D4": orbit(0.3, 0.7) + (True,),
    "D5": orbit(0.1, 0.9) + (True,),
    "E1": (e1, [mpf(0.6713967071418030), mpf(0.09540051444747446)], True),
    "E2": (lambda t, y: [y[1], (1 - y[0] ** 2) * y[1] - y[0]], [mpf(2), mpf(0)], False),
    "E3": (lambda t, y: [y[1], y[0] ** 3 / 6 - y[0] + 2 * mpmath.sin(mpf(2.78535) * t)],
           [mpf(0), mpf(0)], False),
    "E4": (lambda t, y: [y[1], mpf(0.032) - mpf(0.4) * y[1] ** 2], [mpf(30), mpf(0)], True),
    "E5": (lambda t, y: [y[1], mpmath.sqrt(1 + y[1] ** 2) / (25 - t)], [mpf(0), mpf(0)], True),
}


def scaled_difference(values, ref):
    return max(abs(a - b) / (1 + abs(b)) for a, b in zip(values, ref))


def a5_spiral():
    """y(20) on r = 4 exp(pi/2 - theta): theta falls from pi/2 as x = r cos(theta) grows."""
    radius = lambda theta: 4 * mpmath.exp(mpmath.pi / 2 - theta)
    theta = mpmath.findroot(lambda th: radius(th) * mpmath.cos(th) - T_END, mpf(0))
    assert -mpmath.pi / 4 < theta < mpmath.pi / 2
    return [radius(theta) * mpmath.sin(theta)]


def b5_elliptic():
    m = mpf(0.51)
    return [mpmath.ellipfun(kind, T_END, m=m) for kind in ("sn", "cn", "dn")]


def c5_semi_major_axes():
    axes = []
    for i in range(5):
        mu = mpf(C5_GRAVITY) * (mpf(C5_SUN) + mpf(C5_MASSES[i]))
        r = mpmath.sqrt(sum(mpf(v) ** 2 for v in C5_POSITIONS[i]))
        v2 = sum(mpf(v) ** 2 for v in C5_VELOCITIES[i])
        axes.append(1 / (2 / r - v2 / mu))
    return axes


def main(argv):
    if argv not in ([], ["--closed"]):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    refs = read_references(os.path.join(HERE, "reference.tsv"))
    failed = False

    def report(what, difference, seconds):
        nonlocal failed
        failed |= not difference <= LIMIT
        print(f"{what:34s} {mpmath.nstr(difference, 3):>10s}  {seconds:6.1f} s", flush=True)

    print(f"{'check':34s} {'scaled difference to reference.tsv':>10s}")
    for name, (rhs, y0, closed) in PROBLEMS.items():
        if closed and not argv:
            continue
        start = time.time()
        value = mpmath.odefun(rhs, 0, y0)(T_END)
        value = value if isinstance(value, list) else [value]
        report(f"{name} mpmath.odefun", scaled_difference(value, refs[name]), time.time() - start)
    for name, label, solution in (("A5", "spiral", a5_spiral), ("B5", "sn, cn, dn", b5_elliptic)):
        start = time.time()
        report(f"{name} {label}", scaled_difference(solution(), refs[name]), time.time() - start)
    axes = c5_semi_major_axes()
    print("C5 semi-major axes by vis-viva: " + ", ".join(mpmath.nstr(a, 4) for a in axes))
    for axis, known in zip(axes, C5_SEMI_MAJOR_AXES):
        if abs(axis / known - 1) > 0.05:
            print(f"C5: semi-major axis {mpmath.nstr(axis, 4)} where the planet has {known}")
            failed = True
    print("FAILED" if failed else "all references agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
