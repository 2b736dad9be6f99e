"""Tests of readme_commands.py: which parts of a Markdown text run as commands, and how."""
import pathlib
import subprocess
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


def test_marked_blocks_of_a_script():
    text = "set -e\n# [a]\nmake \\\n  all\n\n# [a]\nnot a command\n# [b-c]\nls\n# [b-c]\n"
    blocks = readme_commands.marked_blocks(text)
    assert blocks == [["make \\", "  all"], ["ls"]]
    assert readme_commands.commands(blocks[0]) == ["make \\\n  all"]


def test_skipped_commands_become_comments_whatever_they_hold():
    used = set()
    command = "bash tools/fuzz.sh 1800 && false; \\\nfalse"
    script = readme_commands.prepared(command, "/w", used)
    assert [line.startswith("#") for line in script.splitlines()] == [True, True]
    assert subprocess.run(["bash", "-c", script]).returncode == 0
    assert used == {r"^bash tools/fuzz\.sh "}


@pytest.mark.parametrize("command,expected", [
    ("cmake --build build -j", "cmake --build build -j 4"),
    ("cmake --build build -j --target t", "cmake --build build -j 4 --target t"),
    ("make -j8", "make -j8"),
    ("cmake --build build -j 2  # two", "cmake --build build -j 2  # two"),
    ("cmake --install build --prefix /opt/erk8", "cmake --install build --prefix /w/opt/erk8"),
])
def test_substitutions(command, expected):
    assert readme_commands.prepared(command, "/w", set()) == expected
