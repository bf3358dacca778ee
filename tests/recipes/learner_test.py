#!/usr/bin/python3
"""A learner reads the output: scikit-learn's load_svmlight_file loads a
converted table, and every label and value, zeros included, must come back
as the input's value rounded to six significant digits.

    /usr/bin/python3 learner_test.py path/to/sparsify

Debian's python3-sklearn installs for /usr/bin/python3 only. Without it the
test exits with 77, which CTest reports as skipped.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

SKIPPED = 77

try:
    import numpy
    from sklearn.datasets import load_svmlight_file
except ImportError as error:
    print(f"skipped: {sys.executable} cannot import scikit-learn ({error});"
          " Debian's python3-sklearn provides it")
    sys.exit(SKIPPED)


def number_text(rng):
    """One value as people write them: zeros in several spellings, integers,
    long decimals, exponents, values near both ends of the double range."""
    kind = rng.randrange(10)
    if kind < 3:
        return rng.choice(["0", "0.0", "-0", "+0", "0e5", ".0", "0."])
    if kind == 3:
        return str(rng.randrange(-10**9, 10**9))
    if kind == 4:
        return f"{rng.uniform(-1, 1):.{rng.randrange(1, 18)}f}"
    if kind == 5:
        return f"{rng.uniform(-10, 10):.{rng.randrange(1, 17)}e}"
    if kind == 6:
        return f"{rng.choice('+-')}{rng.randrange(1, 10)}.{rng.randrange(10**6)}E{rng.randrange(-320, 308)}"
    if kind == 7:
        return rng.choice(["1e-320", "4.9e-324", "1.7976931348623157e308", "1e-400", "-1e-400"])
    return repr(rng.uniform(-1e6, 1e6))


def make_table(rng, lines):
    """Returns the text and, for each line that holds a label, the values it
    holds (label first)."""
    text = []
    records = []
    for _ in range(lines):
        kind = rng.randrange(12)
        if kind == 0:
            text.append(rng.choice(["", " ", "\t", " \t \r"]))
            continue
        values = [number_text(rng) for _ in range(1 + rng.randrange(40 if kind > 1 else 1))]
        separators = [rng.choice([" ", "  ", "\t", " \t"]) for _ in values]
        line = "".join(sep + value for sep, value in zip(separators, values))
        text.append(line.lstrip() if rng.randrange(2) else line)
        records.append([float(value) for value in values])
    # The last line goes without a line break.
    text.append("7 0 1e-05 1e+06")
    records.append([7.0, 0.0, 1e-05, 1e+06])
    ends = [rng.choice(["\n", "\n", "\r\n"]) for _ in text[:-1]] + [""]
    return "".join(line + end for line, end in zip(text, ends)), records


def rounded(value):
    return float(f"{value:.6g}")


def main():
    if len(sys.argv) != 2:
        print("usage: learner_test.py path/to/sparsify")
        return 2
    program = os.path.abspath(sys.argv[1])
    rng = random.Random(20240601)
    text, records = make_table(rng, 3000)

    with tempfile.TemporaryDirectory(prefix="sparsify-learner-") as folder:
        with open(os.path.join(folder, "table.txt"), "w", newline="") as f:
            f.write(text)
        run = subprocess.run([program, "table.txt", "table.svm"], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if (run.stdout, run.returncode) != (b"Success!\n", 0):
            print(f"sparsify failed: {run}")
            return 1
        features, labels = load_svmlight_file(os.path.join(folder, "table.svm"), zero_based=False)

    failures = []
    if len(labels) != len(records):
        failures.append(f"{len(labels)} rows loaded, {len(records)} input lines hold a label")
    features = features.tocsr()
    for row, record in enumerate(records[:len(labels)]):
        expected = [rounded(value) for value in record]
        start, end = features.indptr[row], features.indptr[row + 1]
        loaded = [labels[row], *features.data[start:end]]
        indices = list(features.indices[start:end])
        # Every value is written, so the row holds the zeros as stored
        # entries and its columns run without gaps.
        if loaded != expected or indices != list(range(len(record) - 1)):
            failures.append(f"row {row}: loaded {loaded} at columns {indices}, expected {expected}")
    zeros = sum(1 for record in records for value in record[1:] if rounded(value) == 0)
    checked = f"{len(records)} rows, {sum(len(r) - 1 for r in records)} values ({zeros} zeros)"
    return verdict.finish("learner_test", checked, failures, shown=10)


if __name__ == "__main__":
    sys.exit(main())
