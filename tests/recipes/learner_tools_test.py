#!/usr/bin/python3
"""The recipe of docs/recipes.md for the LIBSVM tools, LIBLINEAR and xgboost, run on a
comma-separated table with a header line, blank lines, white-space-only
lines and values too small for the LIBSVM tools; then the real programs read
what it made:

  - svm-checkdata reports no error;
  - svm-train learns the training table and svm-predict predicts the test
    table, nearly all right (the classes are linearly separable);
  - liblinear-train and liblinear-predict do the same;
  - xgboost loads the converted file with the documented file name suffix and
    gets one row a record, one column a feature, and the labels.

    /usr/bin/python3 learner_tools_test.py path/to/sparsify path/to/docs/recipes.md path/to/sparsify.1.in

Each program's part is skipped where the program is missing (Debian packages
libsvm-tools, liblinear-tools, python3-xgboost for /usr/bin/python3); when
none of them is there the test exits with 77, which CTest reports as skipped.
"""

import os
import random
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

SKIPPED = 77

RECIPE = """\
tail -n +2 train.csv | tr , ' ' > train.txt
sparsify train.txt train.svm
grep -v '^$' train.svm | sed -E 's/:-?[0-9.]+e-(30[89]|3[1-9][0-9])/:0/g' > train.libsvm
"""

XGBOOST_SUFFIX = "?format=libsvm&indexing_mode=1"

FEATURES = 6

# Values the LIBSVM tools reject, and normal neighbours that they must keep.
TINY = ["1e-320", "-4.9e-324", "2.2250738585072014e-308", "2.2250738585072e-308",
        "-9.999994e-308", "1e-307", "2.3e-308", "1e-400"]


def value_text(rng, value):
    return rng.choice([f"{value:.3f}", f"{value:.9g}", repr(value), f"{value:.4e}"])


def make_table(rng, records):
    """A comma-separated table with a header line, and the values of each
    record (label first) in order. The labels follow a linear rule with a
    margin, so that a learner that reads the values right predicts nearly
    every test label."""
    lines = ["label," + ",".join(f"f{i}" for i in range(1, FEATURES + 1))]
    values = []
    while len(values) < records:
        odd = rng.randrange(12)
        if odd == 0:
            lines.append(rng.choice(["", " ", "\t", " \t  "]))
            continue
        x = [rng.uniform(-1, 1) for _ in range(FEATURES)]
        score = 2 * x[0] - x[1] + 0.5 * x[2]
        if abs(score) < 0.2:
            continue
        texts = [value_text(rng, v) for v in x]
        for i in range(3, FEATURES):
            kind = rng.randrange(6)
            if kind == 0:
                texts[i] = rng.choice(["0", "0.0", "-0", "0e3"])
            elif kind == 1:
                texts[i] = rng.choice(TINY)
        label = "1" if score > 0 else "-1"
        separator = rng.choice([",", ",", ", "])
        lines.append(separator.join([label, *texts]))
        values.append([float(label), *(float(t) for t in texts)])
    ends = [rng.choice(["\n", "\n", "\n", "\r\n"]) for _ in lines]
    # A trailing blank line, as editors leave them.
    return "".join(line + end for line, end in zip(lines, ends)) + "\n", values


def expected_file(records):
    return "".join(verdict.libsvm_line(r) + "\n" for r in records).encode()


run = verdict.run_in
failed = verdict.failed


def accuracy(output):
    """The share of right predictions from svm-predict's or
    liblinear-predict's 'Accuracy = 97.5% (195/200)'."""
    found = re.search(rb"Accuracy = [0-9.]+% \(([0-9]+)/([0-9]+)\)", output)
    return (int(found[1]), int(found[2])) if found else None


def check_prediction(failures, name, folder, train, predict, tests):
    """Trains on train.libsvm, predicts test.libsvm; nearly all right."""
    trained = run([train, "-q", "train.libsvm", f"{name}.model"], folder)
    if trained.returncode != 0:
        failures.append(failed(f"{os.path.basename(train)} train.libsvm", trained))
        return
    predicted = run([predict, "test.libsvm", f"{name}.model", f"{name}.predictions"], folder)
    if predicted.returncode != 0:
        failures.append(failed(f"{os.path.basename(predict)} test.libsvm", predicted))
        return
    with open(os.path.join(folder, f"{name}.predictions"), "rb") as f:
        predictions = f.read().split()
    right = accuracy(predicted.stdout)
    if len(predictions) != tests or right is None or right[1] != tests or right[0] < 0.9 * tests:
        failures.append(f"{name}: {len(predictions)} predictions for {tests} test records,"
                        f" right: {right}\n{predicted.stdout.decode(errors='replace')}")


def check_xgboost(failures, folder, records):
    import numpy
    import xgboost
    # The documented line, on the file as sparsify wrote it: blank lines and
    # all, which xgboost skips.
    data = xgboost.DMatrix(os.path.join(folder, "train.svm") + XGBOOST_SUFFIX)
    labels = numpy.array([r[0] for r in records], dtype=numpy.float32)
    if (data.num_row(), data.num_col()) != (len(records), FEATURES):
        failures.append(f"xgboost: {data.num_row()} rows, {data.num_col()} columns;"
                        f" expected {len(records)} and {FEATURES}")
        return
    if not numpy.array_equal(data.get_label(), labels):
        failures.append(f"xgboost: labels {data.get_label()[:10]}..., expected {labels[:10]}...")
    # Single precision: every value that is not tiny comes within float32's
    # rounding of the six-digit value.
    loaded = data.get_data().toarray()
    expected = numpy.array([[float(f"{v:.6g}") for v in r[1:]] for r in records])
    normal = numpy.abs(expected) > 1e-30
    if not numpy.allclose(loaded[normal], expected[normal], rtol=1e-6, atol=0):
        worst = numpy.argmax(numpy.abs(loaded[normal] - expected[normal]))
        failures.append(f"xgboost: value {loaded[normal][worst]}, expected {expected[normal][worst]}")


def documented(document, page):
    """Failures for the document or the man page not showing the recipe."""
    failures = []
    with open(document, encoding="utf-8") as f:
        if RECIPE not in f.read():
            failures.append(f"{os.path.basename(document)} does not show the recipe this test runs:\n{RECIPE}")
    shown = verdict.man_page_shown(page)
    if RECIPE not in shown:
        failures.append(f"{os.path.basename(page)} does not show the recipe this test runs")
    for needed in (XGBOOST_SUFFIX, "python3 /usr/bin/svm-checkdata"):
        if needed not in shown:
            failures.append(f"{os.path.basename(page)} does not show {needed!r}")
    return failures


def main():
    if len(sys.argv) != 4:
        print("usage: learner_tools_test.py path/to/sparsify path/to/docs/recipes.md path/to/sparsify.1.in")
        return 2
    program, document, page = map(os.path.abspath, sys.argv[1:])
    failures = documented(document, page)

    tools = {name: shutil.which(name) for name in
             ("svm-checkdata", "svm-train", "svm-predict", "liblinear-train", "liblinear-predict")}
    try:
        import xgboost  # noqa: F401
        have_xgboost = True
    except ImportError:
        have_xgboost = False
    ran, skipped = [], []

    rng = random.Random(20260111)
    with tempfile.TemporaryDirectory(prefix="sparsify-learner-tools-") as folder:
        tables = {}
        for name, count in (("train", 600), ("test", 200)):
            text, tables[name] = make_table(rng, count)
            with open(os.path.join(folder, f"{name}.csv"), "w", newline="") as f:
                f.write(text)
            env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
            recipe = run(["bash", "-euo", "pipefail", "-c", RECIPE.replace("train", name)], folder,
                         env=env)
            if (recipe.returncode, recipe.stdout) != (0, b"Success!\n"):
                failures.append(failed(f"the recipe on {name}.csv", recipe))
                return verdict.finish("learner_tools_test", "the recipe", failures)
            with open(os.path.join(folder, f"{name}.svm"), "rb") as f:
                converted = f.read()
            with open(os.path.join(folder, f"{name}.libsvm"), "rb") as f:
                prepared = f.read()
            # The table must hold what the LIBSVM tools reject, or the
            # recipe's steps would go untested.
            if b"\n\n" not in converted or not re.search(rb":-?[0-9.]+e-3(09|[1-9][0-9])", converted):
                failures.append(f"{name}.svm holds no blank line or no subnormal value")
            if prepared != expected_file(tables[name]):
                failures.append(f"{name}.libsvm is not the records, one a line, with tiny values"
                                f" zeroed:\n{prepared[:300]!r}...\nexpected\n"
                                f"{expected_file(tables[name])[:300]!r}...")

        if tools["svm-checkdata"]:
            # Debian's copy runs `python`, which Debian 12 lacks: the recipes
            # say to run it with python3, as here.
            checked = run([sys.executable, tools["svm-checkdata"], "train.libsvm"], folder)
            if (checked.returncode, checked.stdout) != (0, b"No error.\n"):
                failures.append(failed("svm-checkdata train.libsvm", checked))
            ran.append("svm-checkdata")
        else:
            skipped.append("svm-checkdata")
        for name, train, predict in (("libsvm", "svm-train", "svm-predict"),
                                     ("liblinear", "liblinear-train", "liblinear-predict")):
            if tools[train] and tools[predict]:
                check_prediction(failures, name, folder, tools[train], tools[predict],
                                 len(tables["test"]))
                ran.append(f"{train} and {predict}")
            else:
                skipped.append(f"{train} and {predict}")
        if have_xgboost:
            check_xgboost(failures, folder, tables["train"])
            ran.append("xgboost")
        else:
            skipped.append(f"xgboost (not importable by {sys.executable})")

    if skipped:
        print("not installed, so not run: " + ", ".join(skipped))
    if not ran and not failures:
        print("skipped: none of the LIBSVM tools, LIBLINEAR or xgboost is installed"
              " (Debian packages libsvm-tools, liblinear-tools, python3-xgboost)")
        return SKIPPED
    return verdict.finish("learner_tools_test", "the recipe, then " + (", ".join(ran) or "nothing"),
                          failures)


if __name__ == "__main__":
    sys.exit(main())
