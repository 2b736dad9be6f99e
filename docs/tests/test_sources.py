"""The guide's code is the code the tests build and run: its pages hold no code blocks of their
own, and every file they include exists, holds the marked snippet and is one the tests use."""
import glob
import os
import re

import pytest

SOURCE_DIR = os.environ.get("RELAX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
PAGES = sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
INCLUDE = re.compile(r"^\\(include|snippet)(\{doc\})?[ \t]+(\S+)(?:[ \t]+(\S+))?", re.M)

# What builds and runs the files the guide may include.
USED_BY = {
    "docs/examples/commands.sh": "readme.commands (tools/readme_commands.py), which runs its blocks",
    "docs/examples/": "docs/examples/CMakeLists.txt (each program a test; the Python examples "
                      "through test_python_examples.py)",
    "examples/": "examples/CMakeLists.txt and tests/CMakeLists.txt",
    "tests/consumers/": "tests/package, against an installed package",
    "tests/expected_output.txt": "test_program and fortran.relax_output",
    "bench/results/": "bench/run.sh, which writes it",
}


def includes():
    for page in PAGES:
        with open(page, encoding="utf-8") as source:
            for match in INCLUDE.finditer(source.read()):
                yield os.path.basename(page), match.group(3), match.group(4)


def code_of_its_own(text):
    """The lines of a page that start a code block: fences, code commands, or an indented block
    after a blank line."""
    lines = text.split("\n")
    found = []
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith(("```", "~~~", "\\code", "@code", "\\verbatim", "@verbatim")):
            found.append(number)
        elif line.startswith("    ") and number > 1 and not lines[number - 2].strip():
            found.append(number)
    return found


@pytest.mark.parametrize("page", PAGES, ids=os.path.basename)
def test_a_page_has_no_code_of_its_own(page):
    with open(page, encoding="utf-8") as source:
        assert code_of_its_own(source.read()) == []


def test_the_check_finds_code_blocks():
    page = "text\n```cpp\nint x;\n```\n\n    indented\n- item\n    continued"
    assert code_of_its_own(page) == [2, 4, 6]


def test_every_included_file_is_used_by_the_tests():
    seen = list(includes())
    assert seen
    for page, path, marker in seen:
        full = os.path.join(SOURCE_DIR, path)
        assert os.path.isfile(full), f"{page}: {path} does not exist"
        assert any(path.startswith(prefix) for prefix in USED_BY), \
            f"{page}: {path} is not among the files the tests build and run"
        if marker:
            with open(full, encoding="utf-8") as source:
                count = source.read().count(f"[{marker}]")
            assert count == 2, f"{page}: {path} marks [{marker}] {count} times, not 2"


def test_every_guide_program_is_a_test():
    with open(os.path.join(SOURCE_DIR, "docs", "examples", "CMakeLists.txt")) as cmake:
        listed = cmake.read()
    for program in glob.glob(os.path.join(SOURCE_DIR, "docs", "examples", "*.c*")):
        name = os.path.splitext(os.path.basename(program))[0]
        if not program.endswith(".txt"):
            assert f"example.{name}" in listed or f"relax_example({name}" in listed, name
