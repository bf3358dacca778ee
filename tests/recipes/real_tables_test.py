#!/usr/bin/python3
"""The recipes of docs/recipes.md for tables with the label last, on real
data: scikit-learn's bundled iris, wine, breast cancer and digits tables,
written as a user has them (a comma-separated file, a header line, the label
last), split into a training and a test table. Two recipes take them: one
sparsify-csv command for each table, and the way with sparsify alone, a
pipeline. The commands are taken from the document's sections as they print
them; for each table, through sparsify-csv:

  - the converted files hold the table rounded to six significant digits,
    label first, without the zeros, byte for byte;
  - LIBSVM, after svm-scale, and xgboost get the same accuracies as on
    scikit-learn's full-precision dump of the same tables put through the
    same commands;

and with sparsify alone:

  - the converted files hold the table rounded to six significant digits,
    label first, as scikit-learn loads them; the file without zeros holds
    every value but those written as 0 or -0;
  - LIBSVM, after svm-scale, gets the same 5-fold cross-validation accuracy
    on the training file, and the same accuracy on the test file, as on
    scikit-learn's full-precision dump of the same tables put through the
    same commands;
  - xgboost gets the same accuracies on the files without the zeros as on
    scikit-learn's dump.

A table of hard tokens checks the steps that these tables leave easy, in
both recipes: zeros written as 0, -0, 0.0 and 0e5 beside 0.5, 10 and 1e-05,
indices of two digits, CRLF line ends, white space after the commas, values
too small for LIBSVM.

    /usr/bin/python3 real_tables_test.py path/to/sparsify path/to/sparsify-csv path/to/docs/recipes.md path/to/sparsify.1.in

Debian's python3-sklearn (for /usr/bin/python3) provides the tables; without
it the test exits with 77, which CTest reports as skipped. The LIBSVM part
needs libsvm-tools, the xgboost part python3-xgboost: a part whose tool is
missing is left out, and the test is then reported as skipped.
"""

import contextlib
import os
import random
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

HEADING = "### With sparsify alone: the label last, zeros meant as missing, and scaling"
CSV_HEADING = "### A header line and the label last"

# Every fifth record goes to the test table; the tables are ordered by
# class, so each class has its share in both.
TEST_EVERY = 5
FOLDS = 5

# xgboost's settings, the same on both files; one thread and a fixed seed
# so that equal files give equal models.
XGBOOST_PARAMS = {"max_depth": 4, "eta": 0.3, "seed": 0, "nthread": 1,
                  "objective": "multi:softmax"}
XGBOOST_ROUNDS = 20

try:
    import numpy
    from sklearn import datasets
    from sklearn.datasets import dump_svmlight_file, load_svmlight_file
except ImportError as error:
    print(f"skipped: {sys.executable} cannot import scikit-learn ({error});"
          " Debian's python3-sklearn provides it")
    sys.exit(verdict.SKIPPED)

TABLES = {"iris": datasets.load_iris, "wine": datasets.load_wine,
          "breast cancer": datasets.load_breast_cancer, "digits": datasets.load_digits}


def recipe(document, page):
    """The document's commands: the conversion (for train.csv), the scaling and
    training, the xgboost lines; and the failures of finding them, in the
    document and as the man page shows them."""
    blocks = verdict.document_blocks(document, HEADING)
    convert = next((text for language, text in blocks if language == "sh" and "sparsify" in text), None)
    scale = next((text for language, text in blocks if language == "sh" and "svm-scale" in text), None)
    load = next((text for language, text in blocks if language == "python"), None)
    if None in (convert, scale, load):
        return None, [f"{os.path.basename(document)} has no section {HEADING!r} with the conversion, svm-scale"
                      " and xgboost blocks"]
    shown = verdict.man_page_shown(page)
    failures = [f"{os.path.basename(page)} does not show the documented line {line!r}"
                for line in (convert + scale + load).splitlines() if line not in shown]
    return (convert, scale, load), failures


def csv_recipe(document):
    """The sparsify-csv section's commands: the conversion of both tables,
    the scaling and training, the xgboost lines; and the failure of finding
    them."""
    blocks = verdict.document_blocks(document, CSV_HEADING)
    convert = next((text for language, text in blocks if language == "sh" and "sparsify-csv" in text), None)
    scale = next((text for language, text in blocks if language == "sh" and "svm-scale" in text), None)
    load = next((text for language, text in blocks if language == "python"), None)
    if None in (convert, scale, load):
        return None, [f"{os.path.basename(document)} has no section {CSV_HEADING!r} with the sparsify-csv,"
                      " svm-scale and xgboost blocks"]
    return (convert, scale, load), []


run = verdict.run_in
failed = verdict.failed


def shell(script, folder, program=None):
    """Runs documented lines in bash, as a user would, with the program (if
    named) on the PATH."""
    env = dict(os.environ)
    if program:
        env["PATH"] = os.path.dirname(program) + os.pathsep + env["PATH"]
    return run(["bash", "-euo", "pipefail", "-c", script], folder, env=env)


def csv_text(features, labels, end):
    """The table as a data frame or a spreadsheet exports it: a header line
    of column names, the values comma-separated, the label last."""
    header = ",".join([*(f"feature {i}" for i in range(1, features.shape[1] + 1)), "target"])
    lines = [header] + [",".join([*map(repr, map(float, row)), str(int(label))])
                        for row, label in zip(features, labels)]
    return "".join(line + end for line in lines)


def expected_files(records):
    """What train.libsvm and train.sparse must hold, for records of values
    (label first)."""
    lines = [verdict.libsvm_line(r) for r in records]
    dense = "".join(line + "\n" for line in lines)
    sparse = "".join(" ".join(word for word in line.split(" ") if not re.search(r":-?0$", word)) + "\n"
                     for line in lines)
    return dense.encode(), sparse.encode()


def expected_csv_file(records):
    """What sparsify-csv writes for records of values (label first): six
    significant digits, and no entry for a zero."""
    return "".join(" ".join([f"{r[0]:.6g}", *(f"{i}:{v:.6g}" for i, v in enumerate(r[1:], 1) if v != 0)]) + "\n"
                   for r in records).encode()


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def first_difference(got, wanted):
    at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
    return f"at byte {at}: {got[max(0, at - 40):at + 40]!r}, expected {wanted[max(0, at - 40):at + 40]!r}"


def hard_tokens(rng):
    """A label-last table of the zeros' spellings beside values that merely
    start or end with a zero, 12 columns so that indices reach two digits;
    the text and the records (label first)."""
    tokens = ["0", "-0", "0.0", "0e5", "0.5", "10", "100", "0.05", "-0.0001", "1e-05", "1e-320",
              "2.2250738585072014e-308", "-7"]
    lines, records = ["a, b, c, d, e, f, g, h, i, j, k, l, label\n"], []
    for _ in range(300):
        values = [rng.choice(tokens) for _ in range(12)]
        label = rng.choice(["0", "1", "-1"])
        lines.append(rng.choice([",", ", "]).join([*values, label]) + rng.choice(["\n", "\r\n"]))
        records.append([float(label), *map(float, values)])
    return "".join(lines), records


def check_files(failures, name, folder, part, records):
    """A part's converted files against its records: the .libsvm and .sparse
    files byte for byte, the .svm file as scikit-learn loads it."""
    dense, sparse = expected_files(records)
    for file, wanted in ((f"{part}.libsvm", dense), (f"{part}.sparse", sparse)):
        got = read(folder, file)
        if got != wanted:
            failures.append(f"{name}: {file} {first_difference(got, wanted)}")
    width = len(records[0]) - 1
    features, labels = load_svmlight_file(os.path.join(folder, f"{part}.svm"), zero_based=False,
                                          n_features=width)
    expected = numpy.array([[float(f"{v:.6g}") for v in r] for r in records])
    if not numpy.array_equal(labels, expected[:, 0]):
        failures.append(f"{name}: {part}.svm loads the labels {labels[:8]}..., expected {expected[:8, 0]}...")
    if not numpy.array_equal(features.toarray(), expected[:, 1:]):
        failures.append(f"{name}: {part}.svm does not load as the table rounded to six digits")


def convert(failures, name, folder, program, commands, tables):
    """Writes train.csv and test.csv and runs the documented conversion on
    both; False if it failed."""
    for part, text in tables.items():
        with open(os.path.join(folder, f"{part}.csv"), "w", newline="") as f:
            f.write(text)
        result = shell(commands.replace("train", part), folder, program)
        if (result.returncode, result.stdout) != (0, b"Success!\n"):
            failures.append(failed(f"{name}: the documented conversion of {part}.csv", result))
            return False
    return True


def convert_csv(failures, name, folder, program, commands, tables, records):
    """Writes train.csv and test.csv, runs the documented sparsify-csv lines
    as they stand, and checks train.svm and test.svm byte for byte against
    the records of each part; False if the commands failed."""
    for part, text in tables.items():
        with open(os.path.join(folder, f"{part}.csv"), "w", newline="") as f:
            f.write(text)
    result = shell(commands, folder, program)
    if (result.returncode, result.stdout, result.stderr) != (0, b"", b""):
        failures.append(failed(f"{name}: the documented sparsify-csv lines", result))
        return False
    for part in tables:
        got, wanted = read(folder, f"{part}.svm"), expected_csv_file(records[part])
        if got != wanted:
            failures.append(f"{name}: sparsify-csv's {part}.svm {first_difference(got, wanted)}")
    return True


def csv_learners(failures, name, converted, dumped, commands, have_libsvm, have_xgboost):
    """LIBSVM and xgboost through the sparsify-csv section's lines, on the
    converted files and on scikit-learn's dump of the same tables; a line of
    their figures."""
    _, scale_commands, xgboost_commands = commands
    line = [f"{name} through sparsify-csv"]
    if have_libsvm:
        ours, theirs = (libsvm(failures, f"{name} (sparsify-csv)", f, scale_commands) for f in (converted, dumped))
        line.append(f"LIBSVM {ours} against {theirs}")
        if None not in (ours, theirs) and ours != theirs:
            failures.append(f"{name}: LIBSVM's accuracies (5-fold, test) are {ours} on sparsify-csv's"
                            f" files, {theirs} on scikit-learn's")
    if have_xgboost:
        ours, theirs = (xgboost_accuracies(f, xgboost_commands) for f in (converted, dumped))
        line.append(f"xgboost {percent(ours)} against {percent(theirs)}")
        if ours != theirs:
            failures.append(f"{name}: xgboost's accuracies (5-fold, test) are {ours} on sparsify-csv's"
                            f" files, {theirs} on scikit-learn's")
    return "; ".join(line)


def accuracy(pattern, output):
    found = re.search(pattern, output.decode(errors="replace"))
    return float(found[1]) if found else None


def libsvm(failures, name, folder, commands):
    """The documented svm-scale, svm-train and svm-predict lines, then
    svm-train's 5-fold cross-validation on the scaled training file; the two
    accuracies in percent."""
    trained = shell(commands, folder)
    if trained.returncode != 0:
        failures.append(failed(f"{name}: the documented svm-scale and svm-train lines", trained))
        return None
    # svm-train draws the folds with rand(), never seeded: the same file
    # gets the same folds in every run.
    cross = run(["svm-train", "-q", "-v", str(FOLDS), "train.scaled"], folder)
    if cross.returncode != 0:
        failures.append(failed(f"{name}: svm-train -v {FOLDS}", cross))
        return None
    found = (accuracy(r"Cross Validation Accuracy = ([0-9.]+)%", cross.stdout),
             accuracy(r"Accuracy = ([0-9.]+)%", trained.stdout))
    if None in found:
        failures.append(f"{name}: no accuracy in svm-train's or svm-predict's output:\n"
                        f"{cross.stdout.decode(errors='replace')}{trained.stdout.decode(errors='replace')}")
        return None
    return found


def xgboost_accuracies(folder, commands, train_file="train.sparse", test_file="test.sparse"):
    """Runs the documented xgboost lines in the folder (on other files if
    named); the 5-fold cross-validation accuracy on the training file, and
    the accuracy on the test file after training on all of it."""
    import xgboost
    script = commands.replace("train.sparse", train_file).replace("test.sparse", test_file)
    names = {}
    with contextlib.chdir(folder):
        exec(script, names)
    train, test = names["train"], names["test"]
    labels = train.get_label()
    params = dict(XGBOOST_PARAMS, num_class=int(labels.max()) + 1)
    rows = numpy.arange(train.num_row())
    right = 0
    for fold in range(FOLDS):
        inside, outside = rows[rows % FOLDS != fold], rows[rows % FOLDS == fold]
        model = xgboost.train(params, train.slice(inside), XGBOOST_ROUNDS)
        right += int((model.predict(train.slice(outside)) == labels[outside]).sum())
    model = xgboost.train(params, train, XGBOOST_ROUNDS)
    tested = float((model.predict(test) == test.get_label()).mean())
    return right / len(rows), tested


def percent(accuracies):
    return "(" + ", ".join(f"{100 * a:.6g}" for a in accuracies) + ")"


def main():
    if len(sys.argv) != 5:
        print("usage: real_tables_test.py path/to/sparsify path/to/sparsify-csv path/to/docs/recipes.md"
              " path/to/sparsify.1.in")
        return 2
    program, program_csv, document, page = map(os.path.abspath, sys.argv[1:])
    commands, failures = recipe(document, page)
    csv_commands, csv_failures = csv_recipe(document)
    failures += csv_failures
    if commands is None or csv_commands is None:
        return verdict.finish("real_tables_test", "the documented commands", failures)
    convert_commands, scale_commands, xgboost_commands = commands

    have_libsvm = all(shutil.which(tool) for tool in ("svm-scale", "svm-train", "svm-predict"))
    try:
        import xgboost  # noqa: F401
        have_xgboost = True
    except ImportError:
        have_xgboost = False
    skipped = []
    if not have_libsvm:
        skipped.append("LIBSVM (Debian package libsvm-tools)")
    if not have_xgboost:
        skipped.append(f"xgboost (not importable by {sys.executable}; Debian package python3-xgboost)")

    with tempfile.TemporaryDirectory(prefix="sparsify-real-tables-") as top:
        folder = os.path.join(top, "hard tokens")
        os.mkdir(folder)
        text, records = hard_tokens(random.Random(20261214))
        if convert(failures, "hard tokens", folder, program, convert_commands,
                   {"train": text, "test": text}):
            check_files(failures, "hard tokens", folder, "train", records)
        folder = os.path.join(top, "hard tokens csv")
        os.mkdir(folder)
        convert_csv(failures, "hard tokens", folder, program_csv, csv_commands[0],
                    {"train": text, "test": text}, {"train": records, "test": records})

        figures = []
        for name, load in TABLES.items():
            features, labels = load(return_X_y=True)
            test = numpy.arange(len(labels)) % TEST_EVERY == TEST_EVERY - 1
            parts = {"train": ~test, "test": test}
            converted, dumped = os.path.join(top, name), os.path.join(top, f"{name} dump")
            converted_csv = os.path.join(top, f"{name} csv")
            for folder in (converted, dumped, converted_csv):
                os.mkdir(folder)
            # scikit-learn's own files, full precision and no zeros, in the
            # place of the converted ones.
            for part, rows in parts.items():
                for file in (f"{part}.libsvm", f"{part}.sparse", f"{part}.svm"):
                    dump_svmlight_file(features[rows], labels[rows], os.path.join(dumped, file),
                                       zero_based=False)
            # The wine table with the line ends of Windows.
            tables = {part: csv_text(features[rows], labels[rows], "\r\n" if name == "wine" else "\n")
                      for part, rows in parts.items()}
            records = {part: [[label, *row] for row, label in zip(features[rows], labels[rows])]
                       for part, rows in parts.items()}
            if convert_csv(failures, name, converted_csv, program_csv, csv_commands[0], tables, records):
                figures.append(csv_learners(failures, name, converted_csv, dumped, csv_commands,
                                            have_libsvm, have_xgboost))
            if not convert(failures, name, converted, program, convert_commands, tables):
                continue
            for part in parts:
                check_files(failures, name, converted, part, records[part])

            line = [name]
            if have_libsvm:
                ours, theirs = (libsvm(failures, name, f, scale_commands) for f in (converted, dumped))
                line.append(f"LIBSVM {ours} against {theirs} (percent: 5-fold, test)")
                if None not in (ours, theirs) and ours != theirs:
                    failures.append(f"{name}: LIBSVM's accuracies (5-fold, test) are {ours} on the"
                                    f" converted files, {theirs} on scikit-learn's")
            if have_xgboost:
                ours, theirs = (xgboost_accuracies(f, xgboost_commands) for f in (converted, dumped))
                written_zeros = xgboost_accuracies(converted, xgboost_commands,
                                                   "train.libsvm", "test.libsvm")
                line.append(f"xgboost {percent(ours)} against {percent(theirs)}"
                            f" ({percent(written_zeros)} with the zeros written)")
                if ours != theirs:
                    failures.append(f"{name}: xgboost's accuracies (5-fold, test) are {ours} on the"
                                    f" converted files without zeros, {theirs} on scikit-learn's")
            line.append(f"train.libsvm {os.path.getsize(os.path.join(converted, 'train.libsvm'))} bytes,"
                        f" train.sparse {os.path.getsize(os.path.join(converted, 'train.sparse'))}")
            figures.append("; ".join(line))

    for line in figures:
        print(line)
    return verdict.finish("real_tables_test", f"the hard tokens and {len(TABLES)} tables through the"
                          " documented commands of sparsify-csv and of sparsify alone", failures,
                          skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
