"""Runs the shell commands of the documentation as a reader on a fresh machine would, so that it
cannot drift from the code: every indented code block of a Markdown file, and every fenced block
marked sh, bash or shell; of a shell script (the guide's docs/examples/commands.sh) every block
between two '# [name]' lines. They run with bash in a scratch copy of the source tree, block after
block in the order of the files. A few commands are not run, each for the reason listed in
SKIPPED; an entry that no longer matches a command is an error too. Two substitutions keep the
run within the machine's limits: a bare `-j` gets the job count 4, and the prefix /opt/erk8 (the
scripts' PREFIX) lies in WORKDIR.

Usage: readme_commands.py WORKDIR FILE...   (exit status 1 when a block fails)
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

SKIPPED = {
    r"^bash tools/setup\.sh && bash tools/test\.sh$": "the whole suite, of which this run is a part",
    r"^bash tools/fuzz\.sh ": "30 minutes per target; tools/test.sh runs each for a minute",
    r"^bash bench/run\.sh +#": "the full sweep takes 6 minutes",
    r"^bash bench/run\.sh --quick": "tools/test.sh runs it",
    r"^bash bench/detest/run\.sh +#": "builds the benchmarks with the peers; tools/test.sh runs "
                                       "its quick mode",
    r"^bash bench/detest/run\.sh --out bench/results": "rewrites committed results",
    r"^bash tools/deb\.sh ": "the test package.deb runs it and installs what it builds",
    r"^PYTHONPATH=\S+ /usr/bin/python3 bench/python_compiled\.py ": "seven rounds of timings",
    r"^ctest --test-dir build -j 4 ": "every test of the build, of which this run is a part",
    r"^bash bench/ensemble/run\.sh ": "two minutes of measurements",
    r"^cmake --build build --target docs ": "the tests of docs/ build it",
    r"^cmake -S \. -B build-bench -DRELAX_BENCH_PEERS=ON .*bench_reference$":
        "builds the generator of the committed reference solutions",
    r"^\./build-bench/bench/bench_reference ": "minutes on 50-digit numbers; rewrites committed data",
    r"^bash bench/precision/run\.sh +#": "the full sweep takes about 40 minutes",
    r"^bash bench/precision/run\.sh --quick": "tools/test.sh runs it",
    r"^python3 tools/coefficients/coefficients\.py check ": "CTest's coefficients.check runs it",
    r"^valgrind --tool=callgrind ": "minutes under callgrind, on the benchmarks' build",
}
JOBS = "4"


def command_blocks(text):
    """The shell blocks of a Markdown text, each a list of its lines without the indentation."""
    blocks, fence, lines = [], None, text.splitlines()
    previous_blank = True
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if fence is not None:
            if stripped.startswith("```"):
                if fence in ("sh", "bash", "shell"):
                    blocks.append(block)
                fence = None
            else:
                block.append(line)
        elif stripped.startswith("```"):
            fence, block = stripped[3:].strip(), []
        elif previous_blank and re.match(r"^ {4,}\S", line) and not re.match(r"^ *([-*]|\d+\.) ", line):
            indent = len(line) - len(line.lstrip())
            block = []
            while i < len(lines) and (lines[i].startswith(" " * indent) or not lines[i].strip()):
                block.append(lines[i][indent:])
                i += 1
            blocks.append([b for b in block if b.strip()])
            previous_blank = True
            continue
        previous_blank = not stripped
        i += 1
    return blocks


def marked_blocks(text):
    """The blocks of a shell script between pairs of '# [name]' lines."""
    blocks, block = [], None
    for line in text.splitlines():
        if re.fullmatch(r"# \[[\w-]+\]", line.strip()):
            if block is None:
                block = []
            else:
                blocks.append(block)
                block = None
        elif block is not None and line.strip():
            block.append(line)
    return blocks


def commands(block):
    """The block's commands: a line that ends in a backslash goes on in the next."""
    joined = []
    for line in block:
        if joined and joined[-1].endswith("\\"):
            joined[-1] += "\n" + line
        else:
            joined.append(line)
    return joined


def prepared(command, work, used):
    """The command as it runs here: skipped (with its reason) or with the substitutions."""
    for pattern, reason in SKIPPED.items():
        if re.search(pattern, command):
            used.add(pattern)
            return f"# skipped ({reason}): " + command.replace("\n", "\n#   ")
    command = re.sub(r"(?<=\s)-j(?=$|\s+(?!\d))", f"-j {JOBS}", command)
    return command.replace("/opt/erk8", f"{work}/opt/erk8")


def copy_tree(source, target):
    """The source tree as it stands (tracked files and new ones that git does not ignore)."""
    listing = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True).stdout
    for name in filter(None, listing.decode().split("\0")):
        origin = pathlib.Path(source, name)
        if origin.is_file():
            pathlib.Path(target, name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(origin, pathlib.Path(target, name))


def main(work, *documents):
    work = pathlib.Path(work).resolve()
    source = pathlib.Path(__file__).resolve().parent.parent
    shutil.rmtree(work, ignore_errors=True)
    tree = work / "tree"
    copy_tree(source, tree)
    used, count = set(), 0
    environment = dict(os.environ, PREFIX=f"{work}/opt/erk8")
    for document in documents:
        text = pathlib.Path(document).read_text()
        blocks = marked_blocks(text) if document.endswith(".sh") else command_blocks(text)
        for block in blocks:
            script = "\n".join(prepared(line, work, used) for line in commands(block))
            count += 1
            print(f"--- block {count} of {pathlib.Path(document).name}:\n{script}", flush=True)
            start = time.monotonic()
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=tree,
                                 env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True)
            print(f"    ({time.monotonic() - start:.0f} s)", flush=True)
            if run.returncode != 0:
                print(run.stdout[-6000:])
                print(f"FAILED: block {count} ended with status {run.returncode}")
                return 1
    stale = set(SKIPPED) - used
    if stale:
        print(f"FAILED: skipped commands that the documents no longer hold: {sorted(stale)}")
        return 1
    print(f"{count} command blocks ran as written")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) > 2 else "usage: readme_commands.py WORKDIR FILE...")
