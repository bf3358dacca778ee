#!/usr/bin/env python3
"""The recipes of docs/recipes.md for very large tables with sparsify-csv:
GNU parallel cuts the table at line ends, repeats the header in front of
every part, converts the parts at once from standard input, and joins their
outputs in order. The joined output must be byte for byte the output of one
run over the table:

  - a table with the label last, CR LF line ends, quoted numbers, missing
    values and zeros, blank lines, two lines longer than the program's
    blocks, a stretch of blank lines long enough that a part holds no data
    line, and a last line without its line break;
  - a table of class names, with the class file made first by a run over a
    training table: the parallel run leaves the file as it was, and every
    label is the training table's number for its name.

    python3 parallel_csv_test.py path/to/sparsify-csv path/to/docs/recipes.md

Runs the recipes as the document prints them, with two jobs at once on two
cores. Without GNU parallel the test exits with 77, which CTest reports as
skipped.
"""

import csv
import io
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

RECIPE = """\
parallel --pipepart -a big.csv --header 1 -k sparsify-csv --label=last - > big.svm
"""

CLASSES_RECIPE = """\
sparsify-csv --label=species --classes=classes.txt train.csv train.svm
parallel --pipepart -a big.csv --header 1 -k sparsify-csv --label=species --classes=classes.txt - > big.svm
"""

SPECIES = ["alba", "lutea", "rubra", "nigra"]


def value(rng):
    kind = rng.randrange(10)
    if kind == 0:
        return rng.choice(["", "NA", "NaN", "?"])
    if kind == 1:
        return rng.choice(["0", "0.0", "-0"])
    if kind == 2:
        return f'"{rng.uniform(-100, 100):.3f}"'
    return rng.choice([f"{rng.uniform(-1e3, 1e3):.{rng.randrange(1, 12)}g}", f"{rng.random():.3e}",
                       str(rng.randrange(1000))])


def label_last_table(rng, size):
    """About `size` bytes of a table with a header and the label last."""
    columns = 12
    lines = [",".join([f"feature {i}" for i in range(1, columns)] + ["label"])]
    total = 0
    while total < size:
        if rng.randrange(40) == 0:
            lines.append(rng.choice(["", "  ", "\t", " \t "]))
        else:
            lines.append(", ".join([*(value(rng) for _ in range(columns - 1)), str(rng.choice([-1, 1]))]))
        total += len(lines[-1]) + 1
    # Lines longer than the program's blocks of 256 KiB, their label last,
    # in the first and the last quarter.
    for at in (len(lines) // 4, len(lines) * 3 // 4):
        long_values = [f"{rng.random():.9f}" for _ in range(columns - 1)]
        long_values[0] = " " * 300_000 + long_values[0]
        lines.insert(at, ",".join([*long_values, "1"]))
    # Two megabytes of blank lines in the middle: more than a part.
    lines.insert(len(lines) // 2, "\n".join([" " * 99] * 20_000))
    ends = [rng.choice(["\n", "\n", "\n", "\r\n"]) for _ in lines]
    ends[-1] = ""
    return "".join(line + end for line, end in zip(lines, ends))


def class_table(rng, size, order):
    """A table with a header, two features and the species last; each run
    of lines meets the species in another order."""
    lines = ["x,y,species"]
    total = 0
    while total < size:
        group = rng.sample(order, len(order))
        for name in group * 50:
            name = f'"{name}"' if rng.randrange(3) == 0 else name
            lines.append(f"{rng.uniform(0, 10):.4f},{rng.uniform(0, 10):.4f},{name}")
            total += len(lines[-1]) + 1
    return "".join(line + "\n" for line in lines)


def run(command, folder, env=None):
    return subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


def parts_of(folder, env):
    """How many lines with a field delimiter each part that the recipe's
    parallel makes of big.csv holds, its header included."""
    census = run(["parallel", "-j", "2", "--pipepart", "-a", "big.csv", "--header", "1", "-k",
                  "grep", "-c", ","], folder, env)
    return [int(count) for count in census.stdout.split()]


def compare(failures, what, folder, expected_files):
    left = sorted(os.listdir(folder))
    if left != expected_files:
        failures.append(f"{what}: files afterwards: {left}, expected {expected_files}")
    with open(os.path.join(folder, "single.svm"), "rb") as f:
        single = f.read()
    joined = b""
    if os.path.exists(os.path.join(folder, "big.svm")):
        with open(os.path.join(folder, "big.svm"), "rb") as f:
            joined = f.read()
    if joined != single:
        at = next((i for i, (a, b) in enumerate(zip(joined, single)) if a != b), min(len(joined), len(single)))
        failures.append(f"{what}: joined output ({len(joined)} bytes) differs from one run ({len(single)} bytes)"
                        f" at byte {at}: {joined[max(0, at - 40):at + 40]!r}, one run"
                        f" {single[max(0, at - 40):at + 40]!r}")
    return single


def label_last(failures, folder, env, program):
    with open(os.path.join(folder, "big.csv"), "w", newline="") as f:
        f.write(label_last_table(random.Random(11), 4 << 20))
    single = run([program, "--label=last", "big.csv", "single.svm"], folder)
    if (single.returncode, single.stdout, single.stderr) != (0, b"", b""):
        failures.append(verdict.failed("one run over big.csv", single))
        return 0
    parts = parts_of(folder, env)
    # The table must be cut, and a part must hold the header alone, or the
    # recipe's hard cases go untested.
    if len(parts) < 3 or 1 not in parts:
        failures.append(f"parallel cut big.csv into parts holding {parts} lines with commas:"
                        " expected three parts or more, one with the header alone")
    script = RECIPE.replace("parallel ", "parallel -j 2 ")
    recipe = run(["bash", "-euo", "pipefail", "-c", script], folder, env)
    if (recipe.returncode, recipe.stdout, recipe.stderr) != (0, b"", b""):
        failures.append(verdict.failed("the recipe", recipe))
    return len(compare(failures, "the label last", folder, ["big.csv", "big.svm", "single.svm"]))


def class_names(failures, folder, env, program):
    rng = random.Random(12)
    train = class_table(rng, 20_000, SPECIES)
    with open(os.path.join(folder, "train.csv"), "w", newline="") as f:
        f.write(train)
    with open(os.path.join(folder, "big.csv"), "w", newline="") as f:
        f.write(class_table(rng, 3 << 20, SPECIES))
    script = CLASSES_RECIPE.replace("parallel ", "parallel -j 2 ")
    recipe = run(["bash", "-euo", "pipefail", "-c", script], folder, env)
    if (recipe.returncode, recipe.stdout, recipe.stderr) != (0, b"", b""):
        failures.append(verdict.failed("the recipe with class names", recipe))
        return 0
    with open(os.path.join(folder, "classes.txt")) as f:
        classes = f.read().splitlines()
    first_seen = list(dict.fromkeys(row[2] for row in list(csv.reader(io.StringIO(train)))[1:]))
    if classes != first_seen:
        failures.append(f"classes.txt holds {classes}, expected the training table's {first_seen}")
    single = run([program, "--label=species", "--classes=classes.txt", "big.csv", "single.svm"], folder)
    if (single.returncode, single.stdout, single.stderr) != (0, b"", b""):
        failures.append(verdict.failed("one run over big.csv", single))
        return 0
    with open(os.path.join(folder, "classes.txt")) as f:
        if f.read().splitlines() != classes:
            failures.append("the run over big.csv changed classes.txt")
    joined = compare(failures, "class names", folder,
                     ["big.csv", "big.svm", "classes.txt", "single.svm", "train.csv", "train.svm"])
    with open(os.path.join(folder, "big.csv"), newline="") as f:
        names = [row[2] for row in list(csv.reader(f))[1:]]
    labels = [line.split(b" ", 1)[0] for line in joined.splitlines()]
    if labels != [str(classes.index(name)).encode() for name in names]:
        failures.append("the labels of big.svm are not the training table's numbers of the names")
    return len(joined)


def main():
    program = verdict.program_and_recipe("parallel_csv_test.py", RECIPE)
    if program is None or verdict.program_and_recipe("parallel_csv_test.py", CLASSES_RECIPE) is None:
        return 1
    if verdict.gnu_parallel() is None:
        print("skipped: GNU parallel is not installed (Debian package parallel)")
        return verdict.SKIPPED

    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-parallel-") as top:
        # GNU parallel keeps state in ~/.parallel: a home of its own, beside
        # the folders whose contents are checked.
        home = os.path.join(top, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
        sizes = []
        for name, part in (("label last", label_last), ("class names", class_names)):
            folder = os.path.join(top, name)
            os.mkdir(folder)
            sizes.append(part(failures, folder, env, program))
    return verdict.finish("parallel_csv_test", f"{sizes[0]} and {sizes[1]} bytes of output", failures)


if __name__ == "__main__":
    sys.exit(main())
