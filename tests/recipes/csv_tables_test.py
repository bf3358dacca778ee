#!/usr/bin/python3
"""The one-command recipes of docs/recipes.md for the kinds of table that
sparsify alone turned into broken training files without a word: R's row
names, class names for a training and a test table, empty cells and NA,
';' with decimal commas, the label in the middle, and dates and IDs that
must keep every digit. Each runs on its small table in tests/recipes/tables/
(made by make_tables.py there), with the command as the document prints it,
in a folder of its own:

  - the command succeeds in silence and leaves only the files it names;
  - the output is, byte for byte, the table as a plain reading here makes
    it: the label first, each feature with its column number among the
    columns kept, missing and zero values left out, six digits or the
    number's own text; class names numbered by the training table's first
    appearances, the same in the test table;
  - LIBSVM, LIBLINEAR and xgboost learn from it: 5-fold cross-validation on
    the table (or training, then predicting the test table) scores at
    least the case's figure, as a table read right allows.

The README's real-table section and the document must show every command
this test runs, and no sparsify-csv command that no test runs.

    /usr/bin/python3 csv_tables_test.py path/to/sparsify-csv path/to/docs/recipes.md path/to/README.md

A learner that is missing (Debian packages libsvm-tools, liblinear-tools,
python3-xgboost for /usr/bin/python3) is left out, and the test is then
reported as skipped after its other checks.
"""

import csv
import io
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))  # the recipe tests beside this one
import csv_learners_test  # noqa: E402

TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables")

# The texts that mean "no value", as the manual lists them.
MISSING = {"", "NA", "N/A", "n/a", "NaN", "nan", "-NaN", "-nan", "NULL", "null", "None", "<NA>", "#N/A",
           "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"}

FOLDS = 5

# The tables follow linear rules: a linear kernel, and little
# regularisation, for features whose units differ by orders of magnitude.
LEARNER_OPTIONS = {"svm-train": ["-t", "0", "-c", "100"], "liblinear-train": ["-c", "100"]}
# Regression where the label is a number, not a class.
NUMBER_OPTIONS = {"svm-train": ["-s", "3"], "liblinear-train": ["-s", "11"]}


class Case:
    """A kind of table: the documented commands, the committed tables under
    the names the commands use, how a plain reading takes the table, what
    a learner is asked, and the least score each learner must reach
    (accuracy for classes, the squared correlation for a number)."""

    def __init__(self, name, commands, files, reading, task, least):
        self.name, self.commands, self.files = name, commands, files
        self.reading, self.task, self.least = reading, task, least


CASES = [
    Case("R's row names", ["sparsify-csv --skip=1 --label=y table.csv table.svm"],
         {"table.csv": "row_names.csv"}, dict(label="y", skip={0}), "number",
         {"LIBSVM": 0.95, "LIBLINEAR": 0.9, "xgboost": 0.85}),
    Case("class names", ["sparsify-csv --label=species --classes=classes.txt train.csv train.svm",
                         "sparsify-csv --label=species --classes=classes.txt test.csv test.svm"],
         {"train.csv": "species_train.csv", "test.csv": "species_test.csv"},
         dict(label="species", classes=True), "classes", {"LIBSVM": 0.95, "LIBLINEAR": 0.95, "xgboost": 0.95}),
    Case("missing values", ["sparsify-csv table.csv table.svm"], {"table.csv": "missing.csv"},
         dict(label=0), "number", {"LIBSVM": 0.85, "LIBLINEAR": 0.85, "xgboost": 0.65}),
    Case("decimal commas", ["sparsify-csv --decimal=, table.csv table.svm"], {"table.csv": "european.csv"},
         dict(label=0, delimiter=";", point=","), "number", {"LIBSVM": 0.95, "LIBLINEAR": 0.85, "xgboost": 0.85}),
    Case("the label in the middle", ["sparsify-csv --label=bought table.csv table.svm"],
         {"table.csv": "label_middle.csv"}, dict(label="bought"), "classes",
         {"LIBSVM": 0.95, "LIBLINEAR": 0.95, "xgboost": 0.9}),
    Case("every digit", ["sparsify-csv --label=last --precision=keep table.csv table.svm"],
         {"table.csv": "dates.csv"}, dict(label=-1, keep=True), "classes",
         {"LIBSVM": 0.95, "LIBLINEAR": 0.9, "xgboost": 0.95}),
]

# The tables that stop without their option, as the document says, and the
# option that the message must point to; the hints of the others must be
# absent (a decimal comma in the label is no class name).
WITHOUT_OPTION = [
    ("row_names.csv", "sparsify-csv --label=y table.csv table.svm", "--skip=1"),
    ("species_train.csv", "sparsify-csv --label=species table.csv table.svm", "--classes=FILE"),
    ("european.csv", "sparsify-csv table.csv table.svm", "--decimal=,"),
]

# The sparsify-csv commands of the documents that other tests run.
RUN_ELSEWHERE = {
    "sparsify-csv --label=last train.csv train.svm": "real_tables_test.py",
    "sparsify-csv --label=last test.csv test.svm": "real_tables_test.py",
}


# --- What the output must be: a plain reading of the table --------------------

def number(text, point):
    return float(text.replace(point, ".") if point != "." else text)


def written(text, point, keep):
    """A number as the output writes it: six significant digits, or its own
    text with its point made '.'."""
    return text.replace(point, ".") if keep else f"{number(text, point):.6g}"


def expected_output(text, reading, classes):
    """The output of a table with a header line, read by Python's csv module
    by `reading`: the label's column (a name, or an index from 0 or from the
    end), the columns skipped, the delimiter and point, whether the numbers
    keep their text, whether the labels are class names (numbered in
    `classes`, which gains the names it lacks)."""
    point, keep = reading.get("point", "."), reading.get("keep", False)
    rows = list(csv.reader(io.StringIO(text), delimiter=reading.get("delimiter", ",")))
    header, rows = rows[0], rows[1:]
    label = reading["label"]
    label = header.index(label) if isinstance(label, str) else label % len(header)
    features = [i for i in range(len(header)) if i != label and i not in reading.get("skip", ())]
    lines = []
    for row in rows:
        if reading.get("classes"):
            if row[label] not in classes:
                classes.append(row[label])
            words = [str(classes.index(row[label]))]
        else:
            words = [written(row[label], point, keep)]
        for index, field in enumerate(features, 1):
            value = row[field].strip()
            if value not in MISSING and number(value, point) != 0:
                words.append(f"{index}:{written(value, point, keep)}")
        lines.append(" ".join(words) + "\n")
    return "".join(lines).encode()


# --- The documents ---------------------------------------------------------------

def documented_commands(document, readme):
    """Failures for a command this test runs that a document does not show,
    and for a sparsify-csv command shown that no test runs."""
    with open(document, encoding="utf-8") as f:
        lines = set(f.read().splitlines())
    with open(readme, encoding="utf-8") as f:
        readme_text = f.read()
    section = re.search(r"\n## Real tables\n(.*?)(\n## |\Z)", readme_text, re.S)
    shown = set(re.findall(r"`(sparsify-csv [^`]*)`", section[1])) if section else set()
    failures = [] if section else ["README.md has no section '## Real tables'"]
    tested = {command for case in CASES for command in case.commands}
    for command in sorted(tested):
        if command not in lines:
            failures.append(f"recipes.md does not show the line {command!r}")
        if command not in shown:
            failures.append(f"README.md's real-table section does not show {command!r}")
    known = tested | set(RUN_ELSEWHERE) | {command for heading in csv_learners_test.SECTIONS
                                           for command in csv_learners_test.section_commands(document, heading)}
    for command in sorted(shown | {line for line in lines if line.startswith("sparsify-csv ")}):
        if command not in known:
            failures.append(f"a document shows {command!r}, which no test runs")
    return failures


# --- The learners ------------------------------------------------------------------

run = verdict.run_in
failed = verdict.failed


def printed_figure(name, output):
    found = re.search(name + r" = ([0-9.e+-]+)", output.decode(errors="replace"))
    return float(found[1]) if found else None


def scaled(failures, folder, name, ranges):
    """svm-scale's file of `name`, saving or reading the ranges."""
    scale = run(["svm-scale", "-s" if ranges == "save" else "-r", "ranges", name], folder)
    if scale.returncode != 0:
        failures.append(failed(f"svm-scale {name}", scale))
        return None
    with open(os.path.join(folder, name + ".scaled"), "wb") as f:
        f.write(scale.stdout)
    return name + ".scaled"


def cross_validated(failures, folder, train, task, tool):
    """LIBSVM's or LIBLINEAR's 5-fold figure on a scaled file: the accuracy,
    or for numbers the squared correlation coefficient."""
    options = LEARNER_OPTIONS[tool] + (NUMBER_OPTIONS[tool] if task == "number" else [])
    result = run([tool, "-q", "-v", str(FOLDS), *options, train], folder)
    figure = printed_figure("Squared correlation coefficient" if task == "number" else "Accuracy",
                            result.stdout)
    if result.returncode != 0 or figure is None:
        failures.append(failed(f"{tool} -v {FOLDS} {' '.join(options)} {train}", result))
        return None
    return figure if task == "number" else figure / 100


def predicted(failures, folder, train, test, tool):
    """LIBSVM's or LIBLINEAR's accuracy on the test file after training on
    the training file."""
    predict = {"svm-train": "svm-predict", "liblinear-train": "liblinear-predict"}[tool]
    trained = run([tool, "-q", *LEARNER_OPTIONS[tool], train, "model"], folder)
    result = run([predict, test, "model", "predictions"], folder)
    figure = printed_figure("Accuracy", result.stdout)
    if trained.returncode != 0 or result.returncode != 0 or figure is None:
        failures.append(failed(f"{tool} {train}, then {predict} {test}", trained if trained.returncode else result))
        return None
    return figure / 100


def xgboost_score(folder, train, test, task):
    """xgboost on the files as written (5-fold on `train` where there is no
    test file): the accuracy, or the squared correlation for numbers."""
    import numpy
    import xgboost
    load = lambda name: xgboost.DMatrix(os.path.join(folder, name) + "?format=libsvm&indexing_mode=1")
    data = load(train)
    labels = data.get_label()
    if task == "number":
        params = {"objective": "reg:squarederror"}
    else:
        params = {"objective": "multi:softmax", "num_class": int(labels.max()) + 1}
    params.update(max_depth=4, eta=0.3, seed=0, nthread=1)
    if test is not None:
        tested = load(test)
        model = xgboost.train(params, data, 20)
        return float((model.predict(tested) == tested.get_label()).mean())
    rows = numpy.arange(data.num_row())
    guesses = numpy.zeros(len(rows))
    for fold in range(FOLDS):
        inside, outside = rows[rows % FOLDS != fold], rows[rows % FOLDS == fold]
        guesses[outside] = xgboost.train(params, data.slice(inside), 20).predict(data.slice(outside))
    if task == "number":
        return float(numpy.corrcoef(guesses, labels)[0, 1] ** 2)
    return float((guesses == labels).mean())


def scores(failures, folder, outputs, task, learners):
    """Each learner's score on the converted files: one file is
    cross-validated, a training and a test file are trained and predicted."""
    got = {}
    train, test = outputs[0], outputs[1] if len(outputs) > 1 else None
    if {"LIBSVM", "LIBLINEAR"} & learners:
        train_scaled = scaled(failures, folder, train, "save")
        test_scaled = scaled(failures, folder, test, "read") if test else None
        for learner, tool in (("LIBSVM", "svm-train"), ("LIBLINEAR", "liblinear-train")):
            if learner not in learners or train_scaled is None or (test and test_scaled is None):
                continue
            got[learner] = (predicted(failures, folder, train_scaled, test_scaled, tool) if test
                            else cross_validated(failures, folder, train_scaled, task, tool))
    if "xgboost" in learners:
        got["xgboost"] = xgboost_score(folder, train, test, task)
    return got


def available_learners():
    have = set()
    if all(shutil.which(t) for t in ("svm-scale", "svm-train", "svm-predict")):
        have.add("LIBSVM")
    if all(shutil.which(t) for t in ("svm-scale", "liblinear-train", "liblinear-predict")):
        have.add("LIBLINEAR")
    try:
        import xgboost  # noqa: F401
        have.add("xgboost")
    except ImportError:
        pass
    return have


# --- Each case -------------------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def first_difference(got, wanted):
    at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
    return f"at byte {at}: {got[max(0, at - 40):at + 40]!r}, expected {wanted[max(0, at - 40):at + 40]!r}"


def check_case(failures, case, folder, program, learners):
    """Runs the case's commands; checks their output; the learners' scores,
    or None where the conversion failed."""
    for name, table in case.files.items():
        shutil.copyfile(os.path.join(TABLES, table), os.path.join(folder, name))
    env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
    outputs, classes = [], []
    for command in case.commands:
        result = run(["bash", "-euo", "pipefail", "-c", command], folder, env=env)
        if (result.returncode, result.stdout, result.stderr) != (0, b"", b""):
            failures.append(failed(f"{case.name}: {command}", result))
            return None
        table, output = command.split()[-2:]
        outputs.append(output)
        with open(os.path.join(folder, table), encoding="utf-8", newline="") as f:
            wanted = expected_output(f.read(), case.reading, classes)
        got = read(os.path.join(folder, output))
        if got != wanted:
            failures.append(f"{case.name}: {command}: {output} {first_difference(got, wanted)}")
    left = set(os.listdir(folder)) - set(case.files) - set(outputs)
    wanted_left = {"classes.txt"} if case.reading.get("classes") else set()
    if left != wanted_left:
        failures.append(f"{case.name}: files beside the tables and the outputs: {sorted(left)},"
                        f" expected {sorted(wanted_left)}")
    if wanted_left:
        names = read(os.path.join(folder, "classes.txt")).decode()
        if names != "".join(name + "\n" for name in classes):
            failures.append(f"{case.name}: classes.txt holds {names!r}, expected the names {classes}")
    got = scores(failures, folder, outputs, case.task, learners)
    for learner, score in got.items():
        if score is not None and score < case.least[learner]:
            failures.append(f"{case.name}: {learner} scores {score:.4g}, less than {case.least[learner]}")
    return got


def check_hints(failures, folder, program):
    """Each table of WITHOUT_OPTION stops on its second line with a message
    that points to the option it lacks, and leaves no output file."""
    env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
    hints = {hint for _, _, hint in WITHOUT_OPTION}
    for table, command, hint in WITHOUT_OPTION:
        shutil.copyfile(os.path.join(TABLES, table), os.path.join(folder, "table.csv"))
        result = run(["bash", "-c", command], folder, env=env)
        message = result.stderr.decode(errors="replace")
        wrong = [other for other in hints - {hint} if other in message]
        if (result.returncode, result.stdout) != (1, b"") or not message.startswith("sparsify-csv: table.csv:2: ") \
                or message.count("\n") != 1 or hint not in message or wrong:
            failures.append(failed(f"{table}: {command} (a message pointing to {hint} alone)", result))
        if sorted(os.listdir(folder)) != ["table.csv"]:
            failures.append(f"{table}: {command} failed and left {sorted(os.listdir(folder))}")


def fixture_bites(failures):
    """The tables hold what the cases are about: a figure that six digits
    would merge, a species that the test table meets first but the
    training table does not, the labels' column where the cases say."""
    with open(os.path.join(TABLES, "dates.csv"), encoding="utf-8") as f:
        dates = [row[1] for row in list(csv.reader(f))[1:]]
    if len({f"{float(d):.6g}" for d in dates}) * 10 > len(set(dates)):
        failures.append("dates.csv: six significant digits keep its dates apart")
    with open(os.path.join(TABLES, "species_train.csv"), encoding="utf-8") as f:
        train = [row[-1] for row in list(csv.reader(f))[1:]]
    with open(os.path.join(TABLES, "species_test.csv"), encoding="utf-8") as f:
        test = [row[-1] for row in list(csv.reader(f))[1:]]
    if train[0] == test[0]:
        failures.append("species_test.csv starts with the training table's first species")


def main():
    if len(sys.argv) != 4:
        print("usage: csv_tables_test.py path/to/sparsify-csv path/to/docs/recipes.md path/to/README.md")
        return 2
    program, document, readme = map(os.path.abspath, sys.argv[1:])
    failures = documented_commands(document, readme)
    fixture_bites(failures)
    learners = available_learners()
    skipped = [f"{name} (Debian package {package})" for name, package in
               (("LIBSVM", "libsvm-tools"), ("LIBLINEAR", "liblinear-tools"), ("xgboost", "python3-xgboost"))
               if name not in learners]

    figures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-tables-") as top:
        os.mkdir(os.path.join(top, "hints"))
        check_hints(failures, os.path.join(top, "hints"), program)
        for number, case in enumerate(CASES):
            folder = os.path.join(top, str(number))
            os.mkdir(folder)
            got = check_case(failures, case, folder, program, learners)
            if got is not None:
                figures.append(f"{case.name}: " + ", ".join(
                    f"{learner} {score:.4g}" for learner, score in got.items() if score is not None))
    for line in figures:
        print(line)
    return verdict.finish("csv_tables_test", f"{len(CASES)} kinds of table through their documented"
                          " commands", failures, skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
