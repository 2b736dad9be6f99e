"""Tests of readme_commands.py: which parts of a Markdown text run as commands, and how."""
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import readme_commands  # noqa: E402

BLOCKS = [
    ("indented block after a paragraph", "Build:\n\n    cmake -S . -B b\n    ./b/relax\n\nText.\n",
     [["cmake -S . -B b", "./b/relax"]]),
    ("indented block inside a list item", "- item:\n\n      ./run && echo ok\n- next\n",
     [["./run && echo ok"]]),
    ("blank lines inside a block", "x\n\n    a\n\n    b\n", [["a", "b"]]),
    ("fenced shell blocks", "```sh\nmake\n```\n```bash\nls\n```\n", [["make"], ["ls"]]),
    ("fenced code of other languages", "```cpp\n    int x;\n```\n```python\nprint(1)\n```\n", []),
    ("nested list items are prose", "- a\n\n    - b\n    1. c\n", []),
    ("an indented wrapped line without a blank line", "text\n    more text\n", []),
]


@pytest.mark.parametrize("text,expected", [b[1:] for b in BLOCKS], ids=[b[0] for b in BLOCKS])
def test_command_blocks(text, expected):
    assert readme_commands.command_blocks(text) == expected


def test_skipped_commands_become_comments_whatever_they_hold():
    used = set()
    line = readme_commands.prepared("bash tools/fuzz.sh 1800 && rm -rf x; y", "/w", used)
    assert line.startswith("# skipped (") and line.endswith("bash tools/fuzz.sh 1800 && rm -rf x; y")
    assert used == {r"^bash tools/fuzz\.sh "}


@pytest.mark.parametrize("command,expected", [
    ("cmake --build build -j", "cmake --build build -j 4"),
    ("cmake --build build -j --target t", "cmake --build build -j 4 --target t"),
    ("make -j8", "make -j8"),
    ("cmake --install build --prefix /opt/erk8", "cmake --install build --prefix /w/opt/erk8"),
])
def test_substitutions(command, expected):
    assert readme_commands.prepared(command, "/w", set()) == expected
