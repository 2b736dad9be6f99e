"""The package as its users see it: the version, help() and signatures in Python's types, the
type stubs against the module, and results that pickle, deep-copy and come back from a process
pool."""
import ast
import copy
import inspect
import multiprocessing
import os
import pickle
import pydoc
import re

import numpy as np
import pytest

SOURCE_DIR = os.environ.get("RELAX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def test_the_version_is_the_libraries(erk8):
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as cmake:
        version = re.search(r"project\(relax VERSION ([0-9.]+)", cmake.read()).group(1)
    assert erk8.__version__ == version


def help_text(thing):
    return pydoc.render_doc(thing, renderer=pydoc.plaintext)


RESULT_FIELDS = ["t", "y", "sol", "t_events", "y_events", "status", "status_name", "message",
                 "success", "nfev", "nstep", "naccept", "nreject", "stiff_at"]


@pytest.mark.parametrize("name", ["solve", "ensemble", "Stepper", "Result", "Solution",
                                  "EnsembleResult"])
def test_help_speaks_python(erk8, name):
    text = help_text(getattr(erk8, name))
    assert not re.search(r"\bhandle\b|::|\bstd\b|erk8py", text), text


@pytest.mark.parametrize("name, words", [
    ("solve", ["Callable", "float", "ArrayLike", "Result", "terminal", "direction", "action"]
     + RESULT_FIELDS),
    ("ensemble", ["Callable", "ArrayLike", "EnsembleResult", "one after the other", "GIL"]),
    ("Stepper", ["step()", "dense(t)", "t_old", "step_size"]),
])
def test_help_documents_every_keyword_and_field(erk8, name, words):
    thing = getattr(erk8, name)
    text = help_text(thing)
    parameters = inspect.signature(thing).parameters
    assert len(parameters) > 3
    for word in words + [p for p in parameters if p != "options"]:
        assert word in text, word


def test_signatures_name_the_defaults(erk8):
    solve = inspect.signature(erk8.solve).parameters
    assert (solve["rtol"].default, solve["atol"].default, solve["max_steps"].default) == \
        (1e-3, 1e-6, 100000)
    assert solve["rtol"].kind is inspect.Parameter.KEYWORD_ONLY
    stepper = inspect.signature(erk8.Stepper)
    assert list(stepper.parameters)[:4] == ["fun", "t0", "y0", "t_bound"]


def stub_names():
    """The classes of _erk8.pyi with the names each defines, and its functions."""
    import erk8
    with open(os.path.join(os.path.dirname(erk8.__file__), "_erk8.pyi")) as stub:
        tree = ast.parse(stub.read())
    classes = {node.name: {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
               for node in tree.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    return classes, functions


def test_the_stubs_describe_the_module():
    from erk8 import _erk8
    classes, functions = stub_names()
    public = {name for name in dir(_erk8) if not name.startswith("_")}
    assert public == set(classes) | functions
    for name, methods in classes.items():
        runtime = {m for m in vars(getattr(_erk8, name)) if not m.startswith("_")}
        assert runtime == {m for m in methods if not m.startswith("_")}, name


def rich_result(erk8):
    """Dense output, events and the stiffness monitor's verdict: every kind of field."""
    def crossing(t, y):
        return y[0]
    from conftest import oscillator
    return erk8.solve(oscillator, (0.0, 1.0), [2.0, 0.0], rtol=1e-6, atol=1e-6,
                      dense_output=True, events=crossing, stiffness_period=1)


def same_result(a, b):
    for field in RESULT_FIELDS:
        x, y = getattr(a, field), getattr(b, field)
        if x is None:
            assert y is None, field
        elif field == "sol":
            times = np.linspace(x.t_min, x.t_max, 37)
            assert (x.t_min, x.t_max) == (y.t_min, y.t_max)
            assert x(times).tobytes() == y(times).tobytes()
        elif field in ("t_events", "y_events"):
            assert [e.tobytes() for e in x] == [e.tobytes() for e in y]
        elif isinstance(x, np.ndarray):
            assert x.tobytes() == y.tobytes() and x.shape == y.shape
        else:
            assert x == y, field


def test_results_pickle_and_deep_copy_bit_for_bit(erk8):
    r = rich_result(erk8)
    assert r.stiff_at is not None and len(r.t_events[0]) > 0
    for twin in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r), copy.copy(r)):
        same_result(r, twin)
    plain = erk8.solve(lambda t, y: -y, (0.0, 1.0), [1.0])
    same_result(plain, pickle.loads(pickle.dumps(plain, protocol=0)))
    assert pickle.loads(pickle.dumps(r.sol))(0.5).tobytes() == r.sol(0.5).tobytes()


def test_a_solution_cut_by_a_terminal_event_and_jumps_of_actions_pickle(erk8):
    """The last step ends at the event, inside it; each bounce's action makes the state jump."""
    def ground(t, y):
        return y[0]

    ground.direction = -1
    ground.terminal = 3
    ground.action = lambda t, y: [0.0, -0.8 * y[1]]
    r = erk8.solve(lambda t, y: [y[1], -9.81], (0.0, 10.0), [1.0, 0.0], rtol=1e-10, atol=1e-10,
                   max_step=0.1, events=ground, dense_output=True)
    twin = pickle.loads(pickle.dumps(r.sol))
    assert (twin.t_min, twin.t_max) == (r.sol.t_min, r.sol.t_max) == (0.0, r.t_events[0][-1])
    for bounce in r.t_events[0][:2]:
        assert twin(bounce).tobytes() == r.sol(bounce).tobytes()
        assert twin(bounce)[1] > 0  # after the jump


def test_a_point_solution_pickles(erk8):
    sol = erk8.solve(lambda t, y: -y, (1.0, 1.0), [3.0], dense_output=True).sol
    assert pickle.loads(pickle.dumps(sol))(1.0).tolist() == [3.0]


@pytest.mark.parametrize("state", [
    (), (2, [0.0], [1.0], [1.0], [0.0] * 15, []), (0, [], [], [], [], []),
    (1, [0.0, 1.0], [1.0], [1.0, 2.0], [0.0] * 16, []),
    (1, [0.0], [1.0], [1.0], [0.0] * 8, [1]), (1, [0.0, 1.0], [1.0, 1.0], [1.0, 2.0],
                                              [0.0] * 16, [1, 0])])
def test_a_damaged_solution_pickle_is_refused(erk8, state):
    with pytest.raises(ValueError, match="erk8.Solution: "):
        erk8.Solution(state)


def decay_member(rate):
    import erk8
    return erk8.solve(lambda t, y: -rate * y, (0.0, 1.0), [1.0], dense_output=True)


def test_a_process_pool_returns_results(erk8):
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        results = pool.map(decay_member, [1.0, 2.0])
    for rate, r in zip([1.0, 2.0], results):
        same_result(decay_member(rate), r)
