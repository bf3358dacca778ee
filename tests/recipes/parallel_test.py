#!/usr/bin/env python3
"""The recipe of docs/recipes.md for very large inputs: split the table into
line-aligned parts, convert the parts at once with GNU parallel, join the
results. The joined output must be byte for byte the output of one run.

    python3 parallel_test.py path/to/sparsify path/to/docs/recipes.md

Runs the recipe as the document prints it, with two parts on two cores. Without
GNU parallel the test exits with 77, which CTest reports as skipped.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

SKIPPED = 77

RECIPE = """\
parts=$(mktemp -d ./parts.XXXXXX)
split -n l/$(nproc) big.txt "$parts/part."
parallel sparsify {} {}.svm ::: "$parts"/part.*
cat "$parts"/part.*.svm > big.svm
rm -r "$parts"
"""


def make_table(rng, size):
    """About `size` bytes of rows with odd lines among them: blank, white
    space only, CRLF ends, text that stops a line, and two lines longer than
    the program's 256 KiB blocks, one in each half; the last line has no line
    break."""
    lines = []
    total = 0
    while total < size:
        if rng.randrange(50) == 0:
            line = rng.choice(["", "  \t", "\r", "x 1 2", "3 4 x 5", "1 1e400 2", "1.5.5 2,5"])
        else:
            line = " ".join([str(rng.choice([-1, 1])), *(
                rng.choice(["0", "1", f"{rng.uniform(-1e3, 1e3):.{rng.randrange(1, 12)}g}",
                            f"{rng.random():.3e}"]) for _ in range(rng.randrange(1, 60)))])
        lines.append(line + rng.choice(["\n", "\n", "\n", "\r\n"]))
        total += len(lines[-1])
    for at in (len(lines) // 4, len(lines) * 3 // 4):
        lines.insert(at, " ".join(f"{rng.random():.9f}" for _ in range(100_000)) + "\n")
    lines[-1] = lines[-1].rstrip("\r\n")
    return "".join(lines)


def main():
    program = verdict.program_and_recipe("parallel_test.py", RECIPE)
    if program is None:
        return 1
    if verdict.gnu_parallel() is None:
        print("skipped: GNU parallel is not installed (Debian package parallel)")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="sparsify-parallel-") as top:
        # GNU parallel keeps state in ~/.parallel: a home of its own, beside
        # the folder whose contents are checked.
        folder, home = os.path.join(top, "work"), os.path.join(top, "home")
        os.mkdir(folder)
        os.mkdir(home)
        with open(os.path.join(folder, "big.txt"), "w", newline="") as f:
            f.write(make_table(random.Random(7), 4 << 20))
        run = subprocess.run([program, "big.txt", "single.svm"], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if (run.stdout, run.returncode) != (b"Success!\n", 0):
            print(f"the single run failed: {run}")
            return 1

        # Two parts on two cores, whatever this machine has.
        script = RECIPE.replace("$(nproc)", "2").replace("parallel ", "parallel -j 2 ")
        env = dict(os.environ, HOME=home,
                   PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
        recipe = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=folder, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        failures = []
        if (recipe.stdout, recipe.returncode) != (b"Success!\n" * 2, 0):
            failures.append(f"the recipe failed: {recipe}")
        single = verdict.compare_joined_output(folder, failures)
    return verdict.finish("parallel_test", f"{len(single)} bytes of output", failures)


if __name__ == "__main__":
    sys.exit(main())
