"""Tests of the coefficient tool. Run from the repository root:
    python3 -m unittest discover -s tools/coefficients -p 'test_*.py'
The derivation runs once (about 25 seconds) and is shared by the tests that need it."""
import contextlib
import functools
import io
import math
import re
import tempfile
import unittest
from unittest import mock

import mpmath as mp

import coefficients as tool

HEADER_TEXT = tool.HEADER.read_text()


@functools.lru_cache(maxsize=None)
def derived():
    return tool.derive()


def change_digit(text, position, step=1):
    """text (a decimal) with its significant digit at position (1-based; -1: the last) moved
    by step, modulo 10."""
    digits = [m.start() for m in re.finditer(r"\d", text)]
    significant = digits[next(k for k, i in enumerate(digits) if text[i] != "0"):]
    i = significant[position - 1 if position > 0 else position]
    return text[:i] + str((int(text[i]) + step) % 10) + text[i + 1:]


def change_double(text, position):
    """text with the digit at position moved by the least step that changes its double."""
    steps = (step for size in range(1, 10) for step in (size, -size))
    return next(t for t in (change_digit(text, position, step) for step in steps)
                if float(t) != float(text))


COMMITTED = dict(tool.read_header(tool.HEADER))


def last_digit_of_double(value):
    """The shortest decimal of the double of value, its last digit changed so the double changes."""
    return change_double(repr(float(value)), -1)


COMMITTED_DIGITS = dict(tool.read_header(tool.DIGITS_HEADER, tool.DIGITS_CONSTANT))


@contextlib.contextmanager
def altered(name, replace, header=tool.HEADER, committed=COMMITTED):
    """The name of a temporary copy of a committed header with constant name's value v replaced
    by replace(v)."""
    value = committed[name]
    text, count = re.subn(rf'(\b{name}\b[^\n]*=\s*"?){re.escape(value)}',
                          lambda m: m.group(1) + replace(value), header.read_text())
    assert count == 1
    with tempfile.NamedTemporaryFile("w", suffix=".hpp") as file:
        file.write(text)
        file.flush()
        yield file.name


def altered_digits(name, replace):
    return altered(name, replace, tool.DIGITS_HEADER, COMMITTED_DIGITS)


class Trees(unittest.TestCase):
    def test_numbers_of_trees_by_order(self):
        counts = [sum(1 for t in tool.rooted_trees(8) if tool.order(t) == n) for n in range(1, 9)]
        self.assertEqual(counts, [1, 1, 2, 4, 9, 20, 48, 115])
        self.assertEqual(len(set(tool.rooted_trees(8))), 200)

    def test_gamma(self):
        leaf = ()
        self.assertEqual(tool.gamma((((leaf,),),)), 24)     # tall tree of order 4
        self.assertEqual(tool.gamma((leaf, leaf, leaf)), 4)   # bushy tree of order 4
        self.assertEqual(tool.gamma(((leaf,), leaf)), 8)      # [[*], *]

    def test_dense_basis_reproduces_powers(self):
        theta = mp.mpf("0.3")
        basis = [theta ** ((k + 1) // 2) * (1 - theta) ** (k // 2) for k in range(1, 8)]
        for m in range(1, 8):
            value = mp.fdot(tool.dense_basis()[m], basis)
            self.assertLess(abs(value - theta ** m), mp.mpf(10) ** -12)


class OrderConditions(unittest.TestCase):
    """The check of the doubles against the order conditions, without the derivation."""

    def test_committed_header_passes(self):
        self.assertEqual(tool.check(tool.HEADER, compare=False), [])

    def test_changed_twelfth_digit_fails(self):
        for name in ["A9_8", "A12_11", "B6", "E7", "T9", "A15_14", "Q6_8", "Q7_16", "C4"]:
            with self.subTest(name=name), altered(name, lambda v: change_double(v, 12)) as path:
                failures = tool.check(path, compare=False)
                self.assertTrue(failures)
                self.assertTrue(all("condition" in f or "row sum" in f for f in failures))

    def test_zero_pattern(self):
        for old, new, message in [("A9_8", "A9_2", "A9_2: not a constant"),
                                  ("A9_8", "A9_7", "A9_8: missing")]:
            with tempfile.NamedTemporaryFile("w", suffix=".hpp") as f:
                f.write(HEADER_TEXT.replace(f"{old} =", f"{new} ="))
                f.flush()
                self.assertTrue(any(message in x for x in tool.check(f.name, compare=False)))

    def test_digits_header_passes_and_a_changed_fiftieth_digit_fails(self):
        self.assertEqual(tool.check_digits(tool.DIGITS_HEADER, compare=False), [])
        for name in ["A9_8", "A12_11", "B6", "E7", "A15_14", "Q6_8", "C4"]:
            with self.subTest(name=name), \
                    altered_digits(name, lambda v: change_digit(v, 50)) as path:
                failures = tool.check_digits(path, compare=False)
                self.assertTrue(failures)
                self.assertTrue(all("condition" in f or "row sum" in f for f in failures))

    def test_command_exit_status(self):
        output = io.StringIO()
        with contextlib.redirect_stdout(output), contextlib.redirect_stderr(output):
            with altered("Q5_6", lambda v: change_double(v, 10)) as path:
                self.assertEqual(tool.main(["check", "--no-derive", path]), 1)
            self.assertEqual(tool.main(["check", "--no-derive", str(tool.HEADER)]), 0)
        self.assertIn("dense output, block 5", output.getvalue())


class Derivation(unittest.TestCase):
    def test_derived_set_is_the_committed_headers(self):
        self.assertEqual(tool.format_header(derived()), HEADER_TEXT)
        self.assertEqual(tool.format_digits_header(derived()), tool.DIGITS_HEADER.read_text())

    def test_digits_are_those_of_a_derivation_at_higher_precision(self):
        """The derived decimals do not depend on the working precision: a derivation at 30 more
        digits rounds to the same 64 digits."""
        with mock.patch.object(tool, "DPS", tool.DPS + 30):
            finer = tool.derive()
        self.assertEqual(tool.digits_failures(COMMITTED_DIGITS, finer), [])

    def test_telling_entries(self):
        expected = {"A6_1": 1 / 27, "A7_1": 19 / 512, "A7_6": -9 / 512,
                    "A9_8": -43.48988418106996, "A14_13": -0.008298, "Q6_8": 527.8081592054236,
                    "B12": 0.04471061572777259, "E1": 0.01312004499419488, "T12": 3 / 136}
        for name, value in expected.items():
            self.assertEqual(tool.nearest_double(derived()[name]), value, name)

    def test_committed_headers_pass(self):
        self.assertEqual(tool.check(tool.HEADER, derived()), [])
        self.assertEqual(tool.check_digits(tool.DIGITS_HEADER, derived()), [])

    def test_changed_last_digit_of_double_fails(self):
        for name in ["A3_2", "A9_8", "A12_11", "B6", "T9", "E12", "A14_13", "A16_15", "Q4_13",
                     "Q6_8", "C5"]:
            with self.subTest(name=name), altered(name, last_digit_of_double) as path:
                failures = tool.check(path, derived())
                self.assertTrue(any(f.startswith(f"{name}: ") and "nearest double" in f
                                    for f in failures), failures)

    def test_double_one_ulp_off_is_named_for_every_constant(self):
        for name in tool.NAMES:
            for direction in (math.inf, -math.inf):
                neighbour = repr(math.nextafter(float(COMMITTED[name]), direction))
                failures = tool.rounding_failures(dict(COMMITTED, **{name: neighbour}), derived())
                self.assertEqual([f.split(":")[0] for f in failures], [name])

    def test_changed_thirtieth_digit_fails(self):
        for name in ["A9_8", "B1", "Q7_16"]:
            with self.subTest(name=name), altered(name, lambda v: change_digit(v, -1)) as path:
                failures = tool.check(path, derived())
                self.assertEqual(len(failures), 1)
                self.assertTrue(failures[0].startswith(f"{name}: "), failures)

    def test_changed_sixtieth_and_last_digit_fail(self):
        for name in ["A9_8", "B1", "E11", "A16_15", "Q7_16", "C2"]:
            for position in (60, -1):
                with self.subTest(name=name, position=position), \
                        altered_digits(name, lambda v: change_digit(v, position)) as path:
                    failures = tool.check_digits(path, derived())
                    self.assertTrue(failures)
                    self.assertTrue(any(f.startswith(f"{name}: ") and "64-digit value" in f
                                        for f in failures), failures)

    def test_digits_header_names(self):
        text = tool.DIGITS_HEADER.read_text().replace("A9_8[]", "A9_2[]")
        with tempfile.NamedTemporaryFile("w", suffix=".hpp") as f:
            f.write(text)
            f.flush()
            failures = tool.check_digits(f.name, derived())
        self.assertEqual(failures, ["A9_2: not a constant of the method (a zero coupling or "
                                    "weight?)", "A9_8: missing"])


if __name__ == "__main__":
    unittest.main()
