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
    assert lines[-2].startswith("success 10.0 [")
    assert 0.99 < float(lines[-1].split()[-1]) <= 1.0


def test_the_readme_compiled_example_runs():
    section = open(os.path.join(SOURCE_DIR, "README.md")).read().split("\n## Python\n", 1)[1]
    code = re.findall(r"```python\n(.*?)```", section.split("\n## ", 1)[0], re.S)[1]
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    status, nfev = run.stdout.splitlines()[0].split()
    assert status == "success" and int(nfev) > 0
    assert run.stdout.splitlines()[1] == "(1000, 2) (1000, 2, 2) True"
