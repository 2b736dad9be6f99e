"""The Python example in README.md runs as written."""
import os
import re
import subprocess
import sys

SOURCE_DIR = os.environ.get("RELAX_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))


def readme_example():
    with open(os.path.join(SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    section = text.split("\n## Python\n", 1)[1]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_readme_example_runs():
    run = subprocess.run([sys.executable, "-c", readme_example()], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "(11,) (2, 11)"
    assert lines[1].endswith(" (2, 2)")
    assert len(lines[2].split()) == 4  # nfev nstep naccept nreject
