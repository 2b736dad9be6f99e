"""The guide's code is the code the tests build and run: its pages hold no code blocks of their
own, every file they include exists, holds the marked snippet and is one the tests use, and each
code block of the README is an excerpt of such a file."""
import glob
import os
import re

import pytest

SOURCE_DIR = os.environ.get("RELAX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
PAGES = sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
FENCE = re.compile(r"^```\w*\n(.*?)^```", re.M | re.S)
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


def significant(text):
    """The lines of a text without their indentation, blank lines left out."""
    return [line.strip() for line in text.split("\n") if line.strip()]


def is_excerpt(block, text):
    lines, of = significant(block), significant(text)
    return any(of[i:i + len(lines)] == lines for i in range(len(of) - len(lines) + 1))


def files_the_tests_use():
    for prefix in USED_BY:
        path = os.path.join(SOURCE_DIR, prefix)
        if os.path.isfile(path):
            yield path
        for folder, _, files in os.walk(path):
            yield from (os.path.join(folder, name) for name in files)


def test_the_excerpt_check_wants_consecutive_lines():
    text = "int main() {\n  int a = 1;\n\n  int b = 2;\n  return a + b;\n}\n"
    assert is_excerpt("int a = 1;\nint b = 2;", text)
    assert not is_excerpt("int a = 1;\nreturn a + b;", text)


def test_every_code_block_of_the_readme_is_an_excerpt_of_a_tested_file():
    readme = os.environ.get("RELAX_README", os.path.join(SOURCE_DIR, "README.md"))
    with open(readme, encoding="utf-8") as source:
        blocks = FENCE.findall(source.read())
    assert blocks
    texts = {}
    for path in files_the_tests_use():
        with open(path, encoding="utf-8", errors="replace") as source:
            texts[path] = source.read()
    for block in blocks:
        assert any(is_excerpt(block, text) for text in texts.values()), block
