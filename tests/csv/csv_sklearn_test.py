#!/usr/bin/python3
"""scikit-learn reads sparsify-csv's output: load_svmlight_file on a converted
table gives back every label and value rounded to the precision, with the
missing values (and, by default, the zeros) as absent entries.

    /usr/bin/python3 csv_sklearn_test.py path/to/sparsify-csv

Debian's python3-sklearn installs for /usr/bin/python3 only. Without it the
test exits with 77, which CTest reports as skipped.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict  # noqa: E402

try:
    from sklearn.datasets import load_svmlight_file
except ImportError as error:
    print(f"skipped: {sys.executable} cannot import scikit-learn ({error});"
          " Debian's python3-sklearn provides it")
    sys.exit(verdict.SKIPPED)

MISSING = ["", "NA", "N/A", "n/a", "NaN", "nan", "-NaN", "-nan", "NULL", "null", "None", "<NA>", "#N/A",
           "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"]
FEATURES = 12
LABEL = 5  # the label's column, counted from 0, among FEATURES + 2 columns
TEXT = 9   # a column of names, left out


def number_text(r):
    """A value as tables hold them: zeros in several spellings, integers,
    decimals, exponents, values near both ends of the double range."""
    kind = r.randrange(10)
    if kind < 2:
        return r.choice(["0", "0.0", "-0", "+0", "0e5", ".0", "0.", "1e-400"])
    if kind == 2:
        return str(r.randrange(-10**9, 10**9))
    if kind == 3:
        return f"{r.uniform(-1, 1):.{r.randrange(1, 18)}f}"
    if kind == 4:
        return f"{r.uniform(-10, 10):.{r.randrange(1, 17)}e}"
    if kind == 5:
        return f"{r.choice('+-')}{r.randrange(1, 10)}.{r.randrange(10**6)}E{r.randrange(-320, 308)}"
    if kind == 6:
        return r.choice(["1e-320", "4.9e-324", "1.7976931348623157e308", "123456789012345678901", "0.1"])
    return repr(r.uniform(-1e6, 1e6))


def make_table(r, lines):
    """The table's text, and for each line its label and its features' values
    (None where missing)."""
    names = [f"x{i}" for i in range(FEATURES + 2)]
    names[LABEL] = "target"
    names[TEXT] = "name"
    text = [",".join(names)]
    rows = []
    for _ in range(lines):
        fields = []
        values = []
        for column in range(FEATURES + 2):
            if column == TEXT:
                fields.append(r.choice(['"Smith, J."', "plain", '"say ""hi"""', ""]))
            elif column == LABEL:
                fields.append(number_text(r))
                label = float(fields[-1])
            elif r.random() < 0.1:
                fields.append(r.choice(MISSING))
                values.append(None)
            else:
                fields.append(number_text(r))
                values.append(float(fields[-1]))
        text.append(",".join(f" {f}" if r.random() < 0.05 else f for f in fields))
        rows.append((label, values))
    return "".join(line + r.choice(["\n", "\r\n"]) for line in text), rows


def rounded(value, precision):
    return float(f"{value:.{precision}g}")


def check(program, folder, rows, options, precision, keep_zeros, failures):
    """Converts table.csv with `options` and compares what scikit-learn loads
    with the table's values rounded to `precision`."""
    what = " ".join(options) or "default options"
    run = subprocess.run([program, "--label=target", "--skip=name", *options, "table.csv", "table.svm"],
                         cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if (run.returncode, run.stdout, run.stderr) != (0, b"", b""):
        failures.append(f"{what}: exit status {run.returncode}, stdout {run.stdout[:200]!r}, stderr {run.stderr[:500]!r}")
        return 0
    features, labels = load_svmlight_file(os.path.join(folder, "table.svm"), n_features=FEATURES, zero_based=False)
    features = features.tocsr()
    if len(labels) != len(rows):
        failures.append(f"{what}: {len(labels)} rows loaded, the table has {len(rows)}")
    entries = 0
    for row, (label, values) in enumerate(rows[:len(labels)]):
        expected = {i: rounded(v, precision) for i, v in enumerate(values)
                    if v is not None and (keep_zeros or v != 0)}
        start, end = features.indptr[row], features.indptr[row + 1]
        loaded = dict(zip(features.indices[start:end].tolist(), features.data[start:end].tolist()))
        entries += len(loaded)
        if labels[row] != rounded(label, precision) or loaded != expected:
            failures.append(f"{what}: row {row}: loaded label {labels[row]!r} and {loaded},"
                            f" expected {rounded(label, precision)!r} and {expected}")
    return entries


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    r = random.Random(20270214)
    text, rows = make_table(r, 3000)
    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-sklearn-") as folder:
        with open(os.path.join(folder, "table.csv"), "w", newline="") as f:
            f.write(text)
        counts = [check(program, folder, rows, [], 6, False, failures),
                  check(program, folder, rows, ["--precision=17"], 17, False, failures),
                  check(program, folder, rows, ["--precision=17", "--zeros=keep"], 17, True, failures)]
    missing = sum(v is None for _, values in rows for v in values)
    checked = (f"{len(rows)} rows of {FEATURES} features ({missing} missing) at precision 6 and 17,"
               f" {counts} entries loaded")
    return verdict.finish("csv_sklearn_test", checked, failures, shown=10)


if __name__ == "__main__":
    sys.exit(main())
