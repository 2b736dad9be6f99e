"""The goals of the work-precision sweep (bench/run.sh), shared by plot.py and profile.py: at
equal achieved error from 1e-6 to 1e-12, every peer's time over the modern face's at least 1.0,
and at least 1.2 for the eighth-order peers from 1e-8 down."""

PEERS = ("odeint-rkf78", "odeint-cash-karp54", "gsl-rk8pd", "gsl-rkf45")
EIGHTH_ORDER = ("odeint-rkf78", "gsl-rk8pd")


def goal(solver, level):
    """The least time ratio of a peer at an achieved error level; None for a solver of ours."""
    if solver not in PEERS:
        return None
    return 1.2 if solver in EIGHTH_ORDER and level <= 1e-8 * (1 + 1e-9) else 1.0
