#!/usr/bin/python3
"""The recipes of docs/recipes.md for text columns, feature maps, rankings,
weights and the shapes of table that R, scikit-learn, loggers and
spreadsheets write. Each section's shell blocks run as the document prints
them, through the real program, in a folder of their own that holds the
section's tables: R's CO2, esoph, warpbreaks and ToothGrowth from
tests/recipes/tables/r/ (written by r_tables.R there), scikit-learn's
shipped wine_data.csv, and tables written here from a fixed seed. Then:

  - text columns (--categorical): the output is the table one-hot encoded
    as pandas' get_dummies does, up to the order of the text features (the
    numeric columns first, in their order); Ridge and LIBLINEAR get the same
    R² on it as on that one-hot matrix; xgboost reads warpbreaks, which has
    no numeric feature; without --categorical the message gives both --skip
    and --categorical for the text columns;
  - a training and a test table through one feature map (--features): the
    map names every feature once, each line decodes through it to the
    table's values, the test table's new plant gives no feature under
    --unknown=drop and leaves the map as it was; --unknown=add gives it the
    next number, --unknown=error stops and writes nothing;
  - --for=xgboost: numbered from 0, its map is xgboost's feature map, and
    get_score(fmap=...) names the importances by the columns;
  - --qid: qid:N after the label, xgboost's groups are the table's queries,
    rank:pairwise trains, scikit-learn reads the ids back; --weight: label:weight, xgboost's get_weight()
    gives the table's weights;
  - R's write.table default, '#' comment lines, wine_data.csv with
    --skip-lines=1, '\\r'-only line ends, notes over several lines: the
    same output as the plain write.csv table, or as Python's csv module
    reads the table; records without a label left out with
    --missing-label=drop; a True/False label is 1/0.

    /usr/bin/python3 csv_learners_test.py path/to/sparsify-csv path/to/docs/recipes.md

scikit-learn (Debian's python3-sklearn), LIBLINEAR (liblinear-tools) and
xgboost (python3-xgboost) are left out where missing, and the test is then
reported as skipped after its other checks.
"""

import ast
import csv
import io
import os
import random
import re
import shutil
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

R_TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tables", "r")

# The missing values, as the manual lists them.
MISSING = {"", "NA", "N/A", "n/a", "NaN", "nan", "-NaN", "-nan", "NULL", "null", "None", "<NA>", "#N/A",
           "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"}

CATEGORICAL = "### Text columns as features: R's CO2"
FEATURE_MAP = "### A training table and a test table: the feature map"
XGBOOST = "### xgboost: the feature map names the importances"
RANKING = "### Ranking: the query id"
WEIGHTS = "### Weights"
WRITE_TABLE = "### Tables as R writes them: write.table"
COMMENTS = "### Comment lines"
WINE = "### scikit-learn's wine_data.csv: a line before the header"
CR_ONLY = "### Line ends of a Mac spreadsheet: `\\r` alone"
NOTES = "### Notes over several lines"
MISSING_LABELS = "### Records without a label"
BOOLEANS = "### True and False labels"

# The sections whose sparsify-csv lines this test runs (csv_tables_test.py
# takes them as run here).
SECTIONS = [CATEGORICAL, FEATURE_MAP, XGBOOST, RANKING, WEIGHTS, WRITE_TABLE, COMMENTS, WINE, CR_ONLY, NOTES,
            MISSING_LABELS, BOOLEANS]

# R's tables, the label and the text columns of each, as the first
# section's commands take them.
R_CASES = {"CO2": ("uptake", ["Plant", "Type", "Treatment"]), "esoph": ("ncases", ["agegp", "alcgp", "tobgp"]),
           "warpbreaks": ("breaks", ["wool", "tension"]), "ToothGrowth": ("len", ["supp"])}

# The plant that the test table holds and the training table lacks.
NEW_PLANT = "Mc3"

# R² of the same linear fit on two matrices that are one up to the order
# of their columns: equal but for the rounding of sums.
SAME_R2 = 1e-6
# LIBLINEAR's iterative solver stops at a tolerance: a little more room.
SAME_LIBLINEAR_R2 = 1e-3

run = verdict.run_in
failed = verdict.failed


# --- The document ------------------------------------------------------------------

def section_blocks(document, heading):
    """The section's shell and Python blocks, as the document prints them."""
    blocks = verdict.document_blocks(document, heading)
    return ([text for language, text in blocks if language == "sh"],
            [text for language, text in blocks if language == "python"])


def section_commands(document, heading):
    """The sparsify-csv lines of a section's shell blocks."""
    shells, _ = section_blocks(document, heading)
    return [line for text in shells for line in text.splitlines() if line.startswith("sparsify-csv ")]


# --- A plain reading of the tables -----------------------------------------------------

def six(value):
    return f"{value:.6g}"


def table_rows(text, delimiter=","):
    """Header and records as Python's csv module reads them."""
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
    return rows[0], rows[1:]


def one_hot(header, rows, label, categorical, skip=()):
    """Each record as (label, {feature name: value}) as pandas' get_dummies
    makes it: the numeric columns under their names, a missing or zero
    value absent, and for each text column the name COLUMN=TEXT of value 1."""
    records = []
    for row in rows:
        features = {}
        for name, field in zip(header, row):
            if name == label or name in skip:
                continue
            if name in categorical:
                features[f"{name}={field}"] = 1.0
            elif field.strip() not in MISSING and float(field) != 0:
                features[name] = float(six(float(field)))
        records.append((float(six(float(row[header.index(label)]))), features))
    return records


def plain_lines(header, rows, label, skip=(), weight=None, qid=None):
    """The output of a table of numbers: the label (and its weight, from
    that column), the query id, then each feature's index among the columns
    kept and its value in six digits, missing and zero values left out."""
    column = {name: i for i, name in enumerate(header)}
    kept = [i for i, name in enumerate(header) if name not in (label, weight, qid) and name not in skip]
    lines = []
    for row in rows:
        words = [six(float(row[column[label]]))]
        if weight is not None:
            words[0] += ":" + six(float(row[column[weight]]))
        if qid is not None:
            words.append("qid:" + row[column[qid]])
        for index, field in enumerate(kept, 1):
            value = row[field].strip()
            if value not in MISSING and float(value) != 0:
                words.append(f"{index}:{six(float(value))}")
        lines.append(" ".join(words) + "\n")
    return "".join(lines).encode()


def parsed_output(data):
    """The output's lines as (label text, qid text or None, [(index, value)])
    and the failures of its form: indices that do not ascend."""
    records, failures = [], []
    for number, line in enumerate(data.decode(errors="replace").splitlines(), 1):
        words = line.split(" ")
        qid = words.pop(1)[4:] if len(words) > 1 and words[1].startswith("qid:") else None
        entries = []
        for word in words[1:]:
            index, _, value = word.partition(":")
            entries.append((int(index), float(value)))
        if [i for i, _ in entries] != sorted({i for i, _ in entries}):
            failures.append(f"line {number}: the indices do not ascend: {line!r}")
        records.append((words[0], qid, entries))
    return records, failures


def feature_map(text, base):
    """The feature map's lines as {index: (name, type)}, and the failures of
    its form: three tab-separated fields, each index and name once, the
    indices counted from `base` without a gap."""
    found, failures = {}, []
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) != 3 or not fields[0].isdigit():
            failures.append(f"a feature map line that is not INDEX<TAB>NAME<TAB>TYPE: {line!r}")
            continue
        found[int(fields[0])] = (fields[1], fields[2])
    if sorted(found) != list(range(base, base + len(found))) or len(found) != text.count("\n"):
        failures.append(f"the feature map's indices are not {base}, {base + 1}, ... once each: {sorted(found)}")
    names = [name for name, _ in found.values()]
    if len(set(names)) != len(names):
        failures.append(f"the feature map names a feature twice: {names}")
    return found, failures


def decoded(records, names):
    """The output's records as (label, {feature name: value}) through the map."""
    return [(float(label), {names.get(index, f"#{index}"): value for index, value in entries})
            for label, _, entries in records]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def first_difference(got, wanted):
    at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
    return f"at byte {at}: {got[max(0, at - 40):at + 40]!r}, expected {wanted[max(0, at - 40):at + 40]!r}"


def compare(failures, what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: {first_difference(got, wanted)}")


# --- Running a section -------------------------------------------------------------------

class Section:
    """A section's folder, its blocks, and the failures found in it."""

    def __init__(self, top, document, heading, program, failures):
        self.heading, self.program, self.failures = heading, program, failures
        self.folder = os.path.join(top, re.sub(r"[^A-Za-z0-9]+", "_", heading).strip("_"))
        os.mkdir(self.folder)
        self.shells, self.pythons = section_blocks(document, heading)
        if not self.shells:
            failures.append(f"recipes.md has no section {heading!r} with a shell block")

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, command, folder=None):
        """Runs a command with the program on the PATH, in the section's
        folder or in `folder`."""
        env = dict(os.environ, PATH=os.path.dirname(self.program) + os.pathsep + os.environ["PATH"])
        return run(command, folder or self.folder, env=env)

    def shell(self, script, what=None, folder=None, stderr=b""):
        """Runs lines in bash, as run() does; True where they succeed in
        silence, or with `stderr` alone on standard error."""
        result = self.run(["bash", "-euo", "pipefail", "-c", script], folder)
        if (result.returncode, result.stdout, result.stderr) != (0, b"", stderr):
            self.failures.append(failed(f"{self.heading}: {what or script.strip()}", result))
            return False
        return True

    def run_shells(self, stderr=b""):
        return bool(self.shells) and all(self.shell(text, stderr=stderr) for text in self.shells)

    def run_python(self, text):
        """A Python block run as a user runs it, in the folder; its standard
        output, or None where it failed."""
        result = run([sys.executable, "-c", text], self.folder, env=dict(os.environ, OMP_NUM_THREADS="1"))
        if result.returncode != 0:
            self.failures.append(failed(f"{self.heading}: the Python block", result))
            return None
        return result.stdout.decode()

    def files_afterwards(self, wanted):
        left = sorted(os.listdir(self.folder))
        if left != sorted(wanted):
            self.failures.append(f"{self.heading}: files afterwards {left}, expected {sorted(wanted)}")


def copy_r_tables(section, suffix=".csv"):
    for name in R_CASES:
        shutil.copyfile(os.path.join(R_TABLES, name + suffix), section.path(name + suffix))


def r_table(name):
    with open(os.path.join(R_TABLES, name + ".csv"), encoding="utf-8", newline="") as f:
        return table_rows(f.read())


# --- Text columns: one-hot, as pandas makes it ----------------------------------------------

def matrix(records, columns):
    """Dense rows of the records' values in the order of `columns`."""
    return [[features.get(name, 0.0) for name in columns] for _, features in records]


def check_one_hot(failures, name, data):
    """The output of an R table through --categorical, against the table
    one-hot encoded: the same labels, the numeric columns as features 1,
    2, ... in their order, and the text features the table's one-hot
    columns in some order. Returns (the output's matrix, the one-hot
    matrix, the labels), or None."""
    label, categorical = R_CASES[name]
    header, rows = r_table(name)
    wanted = one_hot(header, rows, label, categorical)
    records, form = parsed_output(data)
    failures.extend(f"{name}.svm: {failure}" for failure in form)
    if len(records) != len(wanted):
        failures.append(f"{name}.svm: {len(records)} lines for {len(wanted)} records")
        return None
    labels = [float(label_text) for label_text, _, _ in records]
    if labels != [record_label for record_label, _ in wanted]:
        failures.append(f"{name}.svm: the labels are not the table's {label!r}")
    numeric = [column for column in header if column != label and column not in categorical]
    texts = sorted({f for _, features in wanted for f in features if f not in numeric})
    width = max((i for _, _, entries in records for i, _ in entries), default=0)
    got = [[dict(entries).get(i, 0.0) for i in range(1, width + 1)] for _, _, entries in records]
    baseline = matrix(wanted, numeric + texts)
    if width != len(numeric) + len(texts):
        failures.append(f"{name}.svm: {width} features, expected {len(numeric)} numeric and {len(texts)} texts")
        return None
    got_columns, baseline_columns = list(zip(*got)), list(zip(*baseline))
    if got_columns[:len(numeric)] != baseline_columns[:len(numeric)]:
        failures.append(f"{name}.svm: the numeric columns {numeric} are not the features 1 to {len(numeric)}")
    if sorted(got_columns[len(numeric):]) != sorted(baseline_columns[len(numeric):]):
        failures.append(f"{name}.svm: the text features are not the one-hot columns of {categorical}")
    return got, baseline, labels


def ridge_r2(features, labels):
    from sklearn.linear_model import Ridge
    from sklearn.model_selection import KFold, cross_val_score
    return float(cross_val_score(Ridge(alpha=1.0), features, labels, cv=KFold(5, shuffle=True, random_state=0),
                                 scoring="r2").mean())


def liblinear_r2(failures, folder, name):
    result = run(["liblinear-train", "-s", "11", "-v", "5", "-q", name], folder)
    found = re.search(r"Squared correlation coefficient = ([0-9.e+-]+)", result.stdout.decode(errors="replace"))
    if result.returncode != 0 or not found:
        failures.append(failed(f"liblinear-train -s 11 -v 5 {name}", result))
        return None
    return float(found[1])


def check_text_hint(section):
    """CO2 without --categorical stops at its first line of data with one
    message that names both ways on, and leaves no output."""
    folder = section.path("without")
    os.mkdir(folder)
    shutil.copyfile(section.path("CO2.csv"), os.path.join(folder, "CO2.csv"))
    result = section.run(["sparsify-csv", "--label=uptake", "CO2.csv", "CO2.svm"], folder)
    message = result.stderr.decode(errors="replace")
    if result.returncode != 1 or result.stdout or message.count("\n") != 1 \
            or not message.startswith("sparsify-csv: CO2.csv:2: ") \
            or not all(hint in message for hint in ("--skip=Plant,Type,Treatment", "--categorical=Plant,Type,Treatment")):
        section.failures.append(failed("CO2.csv without --categorical (one message with --skip and --categorical"
                                       " for the three text columns)", result))
    if os.listdir(folder) != ["CO2.csv"]:
        section.failures.append(f"CO2.csv without --categorical left {sorted(os.listdir(folder))}")
    shutil.rmtree(folder)


def check_categorical(section, learners, figures):
    failures = section.failures
    copy_r_tables(section)
    check_text_hint(section)
    if not section.run_shells():
        return
    section.files_afterwards([f"{name}{suffix}" for name in R_CASES for suffix in (".csv", ".svm")])
    first = read(section.path("CO2.svm")).split(b"\n")[0].split(b" ")
    if first[:2] != [b"16", b"1:95"] or len(first) != 5 or any(not w.endswith(b":1") for w in first[2:]):
        failures.append(f"CO2.svm's first line is {b' '.join(first)!r}, not 16 1:95 and three texts of value 1")
    for name in R_CASES:
        matrices = check_one_hot(failures, name, read(section.path(name + ".svm")))
        if matrices is None or name not in ("CO2", "esoph"):
            continue
        got, baseline, labels = matrices
        if "scikit-learn" in learners:
            ours, theirs = ridge_r2(got, labels), ridge_r2(baseline, labels)
            figures.append(f"{name}: Ridge 5-fold R² {ours:.4f}, one-hot baseline {theirs:.4f}")
            if abs(ours - theirs) > SAME_R2:
                failures.append(f"{name}.svm: Ridge's R² {ours:.6f}, on the one-hot table {theirs:.6f}")
            if "LIBLINEAR" in learners:
                from sklearn.datasets import dump_svmlight_file
                dump_svmlight_file(baseline, labels, section.path(name + ".onehot"), zero_based=False)
                ours, theirs = (liblinear_r2(failures, section.folder, name + suffix) for suffix in (".svm", ".onehot"))
                if None not in (ours, theirs):
                    figures.append(f"{name}: LIBLINEAR 5-fold R² {ours:.4f}, one-hot baseline {theirs:.4f}")
                    if abs(ours - theirs) > SAME_LIBLINEAR_R2:
                        failures.append(f"{name}.svm: LIBLINEAR's R² {ours:.6f}, on the one-hot table {theirs:.6f}")
    if "xgboost" in learners:
        import numpy
        import xgboost
        data = xgboost.DMatrix(section.path("warpbreaks.svm") + "?format=libsvm&indexing_mode=1")
        if (data.num_row(), data.num_col()) != (54, 5):
            failures.append(f"xgboost reads warpbreaks.svm as {data.num_row()} x {data.num_col()}, not 54 x 5")
        model = xgboost.train({"max_depth": 2, "nthread": 1, "seed": 0}, data, 10)
        guesses = model.predict(data)
        r2 = 1 - ((guesses - data.get_label()) ** 2).sum() / ((data.get_label() - data.get_label().mean()) ** 2).sum()
        figures.append(f"warpbreaks: xgboost training R² {r2:.4f}")
        if not numpy.isfinite(r2) or r2 <= 0:
            failures.append(f"xgboost learns nothing from warpbreaks.svm (training R² {r2})")


# --- A training and a test table through one map ---------------------------------------------

def split_co2():
    """CO2.csv's lines, as written, into a training table without the new
    plant and with three records in four of the others, and a test table of
    the rest: the fourth records and every record of the new plant."""
    with open(os.path.join(R_TABLES, "CO2.csv"), encoding="utf-8", newline="") as f:
        lines = f.read().splitlines(keepends=True)
    header, records = lines[0], lines[1:]
    train = [line for i, line in enumerate(records) if i % 4 != 0 and not line.startswith(f'"{NEW_PLANT}"')]
    test = [line for i, line in enumerate(records) if i % 4 == 0 or line.startswith(f'"{NEW_PLANT}"')]
    return header + "".join(train), header + "".join(test)


def check_through_map(failures, what, data, map_text, table, base, drop=()):
    """The output decodes, through the map, into the table's one-hot
    records, less the features named in `drop`."""
    found, form = feature_map(map_text, base)
    failures.extend(f"{what}: {failure}" for failure in form)
    label, categorical = R_CASES["CO2"]
    for index, (name, kind) in found.items():
        wanted = ("i",) if "=" in name else ("q", "int")
        if kind not in wanted:
            failures.append(f"{what}: the map gives {name!r} the type {kind!r}, not {' or '.join(wanted)}")
    records, form = parsed_output(data)
    failures.extend(f"{what}: {failure}" for failure in form)
    header, rows = table_rows(table)
    wanted = [(record_label, {k: v for k, v in features.items() if k not in drop})
              for record_label, features in one_hot(header, rows, label, categorical)]
    got = decoded(records, {index: name for index, (name, _) in found.items()})
    if got != wanted:
        at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), min(len(got), len(wanted)))
        failures.append(f"{what}: record {at + 1} decodes through the map to"
                        f" {got[at] if at < len(got) else None}, expected {wanted[at] if at < len(wanted) else None}")
    return found


def check_feature_map(section):
    failures = section.failures
    train, test = split_co2()
    write(section.path("train.csv"), train)
    write(section.path("test.csv"), test)
    if len(section.shells) != 1 or section.shells[0].count("\n") != 2:
        failures.append(f"{section.heading}: not one block of the two runs")
        return
    first, second = section.shells[0].splitlines()
    if not section.shell(first):
        return
    trained_map = read(section.path("map.txt")).decode()
    found = check_through_map(failures, "train.svm", read(section.path("train.svm")), trained_map, train, 1)
    if any(name == f"Plant={NEW_PLANT}" for name, _ in found.values()):
        failures.append(f"the training table's map names {NEW_PLANT}, which it lacks")
    # The other two answers to a new text, beside the documented one, from
    # the same map.
    for unknown in ("add", "error"):
        folder = section.path(unknown)
        os.mkdir(folder)
        for name in ("test.csv", "map.txt"):
            shutil.copyfile(section.path(name), os.path.join(folder, name))
    if not section.shell(second):
        return
    section.files_afterwards(["train.csv", "test.csv", "train.svm", "test.svm", "map.txt", "add", "error"])
    compare(failures, "map.txt after the test table's run with --unknown=drop", read(section.path("map.txt")),
            trained_map.encode())
    check_through_map(failures, "test.svm", read(section.path("test.svm")), trained_map, test, 1,
                      drop={f"Plant={NEW_PLANT}"})

    add = section.path("add")
    if section.shell(second.replace("--unknown=drop", "--unknown=add"), "the test table's run with --unknown=add", add):
        grown = read(os.path.join(add, "map.txt")).decode()
        if not grown.startswith(trained_map) or grown[len(trained_map):] != f"{len(found) + 1}\tPlant={NEW_PLANT}\ti\n":
            failures.append(f"map.txt after --unknown=add: {grown[len(trained_map) - 40:]!r}, expected the"
                            f" training map and the line {len(found) + 1}<TAB>Plant={NEW_PLANT}<TAB>i")
        check_through_map(failures, "test.svm with --unknown=add", read(os.path.join(add, "test.svm")), grown, test, 1)
    error = section.path("error")
    result = section.run(["bash", "-c", second.replace("--unknown=drop", "--unknown=error")], error)
    message = result.stderr.decode(errors="replace")
    if result.returncode != 1 or result.stdout or NEW_PLANT not in message or message.count("\n") != 1 \
            or not message.startswith("sparsify-csv: test.csv:"):
        failures.append(failed("the test table's run with --unknown=error (one message naming the plant)", result))
    if sorted(os.listdir(error)) != ["map.txt", "test.csv"] or read(os.path.join(error, "map.txt")) != trained_map.encode():
        failures.append(f"--unknown=error left {sorted(os.listdir(error))}, or changed map.txt")


# --- xgboost: from 0, and its feature map ------------------------------------------------------

def check_xgboost(section, learners, figures):
    failures = section.failures
    shutil.copyfile(os.path.join(R_TABLES, "CO2.csv"), section.path("CO2.csv"))
    if not section.run_shells():
        return
    map_text = read(section.path("featmap.txt")).decode()
    with open(section.path("CO2.csv"), encoding="utf-8", newline="") as f:
        table = f.read()
    data = read(section.path("CO2.svm"))
    found = check_through_map(failures, "CO2.svm from --for=xgboost", data, map_text, table, 0)
    if found.get(0, ("",))[0] != "conc" or not all(b" 0:" in line for line in data.splitlines()):
        failures.append("--for=xgboost: conc is not feature 0 on every line")
    if "xgboost" not in learners or len(section.pythons) != 1:
        if len(section.pythons) != 1:
            failures.append(f"{section.heading}: not one Python block")
        return
    printed = section.run_python(section.pythons[0])
    if printed is None:
        return
    try:
        scores = ast.literal_eval(printed.strip().splitlines()[-1])
    except (ValueError, SyntaxError, IndexError):
        failures.append(f"get_score printed {printed!r}, not a dict")
        return
    names = {name for name, _ in found.values()}
    figures.append("CO2 through xgboost: gain of " + ", ".join(f"{k} {v:.0f}" for k, v in
                                                               sorted(scores.items(), key=lambda kv: -kv[1])[:3]))
    if not scores or set(scores) - names or "conc" not in scores:
        failures.append(f"get_score(fmap=...) names {sorted(scores)}, not features of the map with conc among them")
    section.files_afterwards(["CO2.csv", "CO2.svm", "featmap.txt"])


# --- Rankings and weights ------------------------------------------------------------------------

def ranking_table(generator):
    """Queries of 3 to 12 lines each, their ids distinct but in no order,
    the relevance 0 to 3, four features that f1 and f3 tie to it."""
    lines, groups = ["query,relevance,f1,f2,f3,f4"], []
    for query in generator.sample(range(1, 1000), 30):
        size = generator.randint(3, 12)
        groups.append(size)
        for _ in range(size):
            relevance = generator.randint(0, 3)
            values = [relevance + generator.gauss(0, 0.7), generator.choice([0, 0, generator.random()]),
                      -relevance * 2.5 + generator.gauss(0, 1), generator.randint(0, 2)]
            lines.append(",".join([str(query), str(relevance), *(f"{v:.4g}" for v in values)]))
    return "".join(line + "\n" for line in lines), groups


def check_ranking(section, learners, generator):
    failures = section.failures
    table, groups = ranking_table(generator)
    write(section.path("ranking.csv"), table)
    if not section.run_shells():
        return
    header, rows = table_rows(table)
    wanted = plain_lines(header, rows, "relevance", qid="query")
    compare(failures, "ranking.svm", read(section.path("ranking.svm")), wanted)
    section.files_afterwards(["ranking.csv", "ranking.svm"])
    check_query_apart(section, table, groups)
    if "scikit-learn" in learners:
        from sklearn.datasets import load_svmlight_file
        *_, ids = load_svmlight_file(section.path("ranking.svm"), zero_based=False, query_id=True)
        if list(ids) != [int(row[0]) for row in rows]:
            failures.append(f"load_svmlight_file(query_id=True) reads the ids {list(ids)[:8]}..., not the table's")
    if "xgboost" not in learners:
        return
    import xgboost
    data = xgboost.DMatrix(section.path("ranking.svm") + "?format=libsvm&indexing_mode=1")
    bounds = [0]
    for size in groups:
        bounds.append(bounds[-1] + size)
    if list(data.get_uint_info("group_ptr")) != bounds:
        failures.append(f"xgboost's groups of ranking.svm end at {list(data.get_uint_info('group_ptr'))},"
                        f" the queries at {bounds}")
    if len(section.pythons) != 1 or section.run_python(section.pythons[0]) is None:
        failures.append(f"{section.heading}: the one Python block does not train")


def check_query_apart(section, table, groups):
    """The ranking table with its first query's last line moved past the
    second query: the run stops there, naming the line where the query stood
    before, and leaves no output."""
    folder = section.path("apart")
    os.mkdir(folder)
    lines = table.splitlines(keepends=True)
    first_end, second_end = 1 + groups[0], 1 + groups[0] + groups[1]
    moved = lines[:first_end - 1] + lines[first_end:second_end] + [lines[first_end - 1]] + lines[second_end:]
    write(os.path.join(folder, "ranking.csv"), "".join(moved))
    result = section.run(["sparsify-csv", "--qid=query", "--label=relevance", "ranking.csv", "ranking.svm"], folder)
    message = result.stderr.decode(errors="replace")
    if result.returncode != 1 or not message.startswith(f"sparsify-csv: ranking.csv:{second_end}: ") \
            or f"line {first_end - 1}" not in message or os.listdir(folder) != ["ranking.csv"]:
        section.failures.append(failed(f"a query apart from its other lines (line {second_end}, last before on"
                                       f" line {first_end - 1})", result))
    shutil.rmtree(folder)


def check_weights(section, learners, generator):
    failures = section.failures
    lines = ["x1,x2,x3,weight,y"]
    weights = []
    for _ in range(200):
        x = [generator.gauss(0, 1) for _ in range(3)]
        weight = round(generator.uniform(0.1, 5), 2)
        weights.append(weight)
        lines.append(",".join([*(f"{v:.5g}" for v in x), f"{weight:g}", str(int(x[0] + x[1] > 0))]))
    table = "".join(line + "\n" for line in lines)
    write(section.path("weighted.csv"), table)
    if not section.run_shells():
        return
    header, rows = table_rows(table)
    wanted = plain_lines(header, rows, "y", weight="weight")
    compare(failures, "weighted.svm", read(section.path("weighted.svm")), wanted)
    section.files_afterwards(["weighted.csv", "weighted.svm"])
    if "xgboost" in learners:
        import numpy
        import xgboost
        data = xgboost.DMatrix(section.path("weighted.svm") + "?format=libsvm&indexing_mode=1")
        if not numpy.allclose(data.get_weight(), weights, rtol=1e-6) or data.num_col() != 3:
            failures.append(f"xgboost's weights of weighted.svm are {data.get_weight()[:5]}..., the table's"
                            f" {weights[:5]}... (and {data.num_col()} features for 3)")


# --- Shapes of table: the same records as a plain reading -----------------------------------------

def check_write_table(section):
    failures = section.failures
    copy_r_tables(section, ".txt")
    copy_r_tables(section, ".csv")
    if not section.run_shells():
        return
    # The documented run on CO2.txt, the same for the other R tables, each
    # against the run on the table that write.csv wrote.
    for name, (label, categorical) in R_CASES.items():
        options = f"--label={label} --categorical={','.join(categorical)}"
        if name != "CO2" and not section.shell(f"sparsify-csv {options} {name}.txt {name}.svm"):
            continue
        if section.shell(f"sparsify-csv {options} {name}.csv {name}.csv.svm"):
            compare(failures, f"{name}.txt's output against {name}.csv's", read(section.path(name + ".svm")),
                    read(section.path(name + ".csv.svm")))


def numbers_table(generator, records, header=("x1", "x2", "x3", "y")):
    """Records of numbers with missing and zero values, and a quoted one."""
    rows = []
    for _ in range(records):
        row = [generator.choice(["", "NA", "0", f"{generator.gauss(0, 10):.5g}", f"{generator.gauss(0, 10):.5g}"])
               for _ in header[:-1]]
        row.append(str(generator.randint(0, 2)))
        rows.append(row)
    rows[1][0] = '"2.5"'
    return list(header), rows


def check_comments(section, generator):
    header, rows = numbers_table(generator, 60)
    comments = ["# exported by the logger, 2026-03-01", "#", "   # an indented comment", "# a pause: x1,x2,x3,y",
                "#3,4,5,1"]
    lines = [comments[0], comments[1], ",".join(header)]
    for i, row in enumerate(rows):
        lines.append(",".join(row))
        if i % 9 == 4:
            lines.append(comments[2 + (i // 9) % 3])
    lines.append("# the end")
    write(section.path("logged.csv"), "".join(line + "\n" for line in lines))
    if section.run_shells():
        plain = "".join(line + "\n" for line in lines if not line.lstrip().startswith("#"))
        compare(section.failures, "logged.svm", read(section.path("logged.svm")),
                plain_lines(*table_rows(plain), "y"))
        section.files_afterwards(["logged.csv", "logged.svm"])


def check_wine(section, learners):
    failures = section.failures
    if "scikit-learn" not in learners:
        return
    import sklearn.datasets
    shutil.copyfile(os.path.join(os.path.dirname(sklearn.datasets.__file__), "data", "wine_data.csv"),
                    section.path("wine_data.csv"))
    if section.run_shells():
        with open(section.path("wine_data.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))[1:]
        header = [f"c{i}" for i in range(len(rows[0]))]
        compare(failures, "wine.svm", read(section.path("wine.svm")), plain_lines(header, rows, header[-1]))
        section.files_afterwards(["wine_data.csv", "wine.svm"])
        os.remove(section.path("wine.svm"))
    result = section.run(["sparsify-csv", "--label=last", "wine_data.csv", "wine.svm"])
    if result.returncode != 1 or not result.stderr.startswith(b"sparsify-csv: wine_data.csv:2: ") \
            or os.path.exists(section.path("wine.svm")):
        failures.append(failed("wine_data.csv without --skip-lines=1 (stops at line 2)", result))


def check_cr_only(section, generator):
    header, rows = numbers_table(generator, 80, ("a", "b", "c", "d", "label"))
    text = "".join(",".join(row) + "\r" for row in [header] + rows)
    write(section.path("mac.csv"), text)
    if section.run_shells():
        compare(section.failures, "mac.svm", read(section.path("mac.svm")), plain_lines(*table_rows(text), "label"))
        section.files_afterwards(["mac.csv", "mac.svm"])


def check_notes(section, generator):
    notes = ['"checked twice,\nsee the log"', '"line one\r\nline two"', '""', '"said ""fine"" twice"',
             '"a blank line\n\nbetween"', '"ends with a break\n"', "plain", '"\n"', '"a,b\n""c"",d\n\n\ne"']
    header, rows = numbers_table(generator, 50, ("x1", "x2", "y"))
    lines = ["x1,x2,notes,y"] + [",".join([*row[:2], notes[i % len(notes)], row[2]]) for i, row in enumerate(rows)]
    text = "".join(line + "\n" for line in lines)
    write(section.path("notes.csv"), text)
    if section.run_shells():
        compare(section.failures, "notes.svm", read(section.path("notes.svm")),
                plain_lines(*table_rows(text), "y", skip={"notes"}))
        section.files_afterwards(["notes.csv", "notes.svm"])


def check_missing_labels(section, generator):
    """Records whose label is NA or empty are left out, the others kept in
    their order, and a note tells how many; without the option the run
    stops at the first of them."""
    header, rows = numbers_table(generator, 60, ("area", "rooms", "age", "price"))
    for i in (0, 7, 8, 30, 59):
        rows[i][-1] = "NA" if i % 2 else ""
    text = "".join(",".join(row) + "\n" for row in [header] + rows)
    write(section.path("listings.csv"), text)
    note = b"sparsify-csv: note: 5 records without a label were left out\n"
    if section.run_shells(note):
        header, rows = table_rows(text)
        compare(section.failures, "listings.svm", read(section.path("listings.svm")),
                plain_lines(header, [row for row in rows if row[-1] not in ("", "NA")], "price"))
        section.files_afterwards(["listings.csv", "listings.svm"])
        os.remove(section.path("listings.svm"))
    result = section.run(["sparsify-csv", "--label=price", "listings.csv", "listings.svm"])
    if result.returncode != 1 or not result.stderr.startswith(b"sparsify-csv: listings.csv:2: ") \
            or os.path.exists(section.path("listings.svm")):
        section.failures.append(failed("listings.csv without --missing-label=drop (stops at line 2)", result))


def check_booleans(section, generator):
    lines = ["age,fare,survived,class"]
    for _ in range(40):
        lines.append(f"{generator.randint(1, 80)},{generator.uniform(5, 300):.2f},"
                     f"{generator.choice(['True', 'False', 'TRUE', 'FALSE'])},{generator.randint(1, 3)}")
    text = "".join(line + "\n" for line in lines)
    write(section.path("passengers.csv"), text)
    if section.run_shells():
        plain = re.sub(",(True|TRUE),", ",1,", re.sub(",(False|FALSE),", ",0,", text))
        compare(section.failures, "passengers.svm", read(section.path("passengers.svm")),
                plain_lines(*table_rows(plain), "survived"))
        section.files_afterwards(["passengers.csv", "passengers.svm"])


# --- The whole -----------------------------------------------------------------------------------

def available_learners():
    have = set()
    try:
        import sklearn  # noqa: F401
        have.add("scikit-learn")
    except ImportError:
        pass
    if shutil.which("liblinear-train"):
        have.add("LIBLINEAR")
    try:
        import xgboost  # noqa: F401
        have.add("xgboost")
    except ImportError:
        pass
    return have


def main():
    if len(sys.argv) != 3:
        print("usage: csv_learners_test.py path/to/sparsify-csv path/to/docs/recipes.md")
        return 2
    program, document = map(os.path.abspath, sys.argv[1:])
    # xgboost's threads, one for each core, only wait for each other on
    # tables this small, and the more so on a machine that runs other tests.
    os.environ["OMP_NUM_THREADS"] = "1"
    learners = available_learners()
    skipped = [f"{name} (Debian package {package})" for name, package in
               (("scikit-learn", "python3-sklearn"), ("LIBLINEAR", "liblinear-tools"), ("xgboost", "python3-xgboost"))
               if name not in learners]
    failures, figures, verdicts = [], [], []
    generator = random.Random(30)
    checks = {CATEGORICAL: lambda s: check_categorical(s, learners, figures),
              FEATURE_MAP: check_feature_map,
              XGBOOST: lambda s: check_xgboost(s, learners, figures),
              RANKING: lambda s: check_ranking(s, learners, generator),
              WEIGHTS: lambda s: check_weights(s, learners, generator),
              WRITE_TABLE: check_write_table,
              COMMENTS: lambda s: check_comments(s, generator),
              WINE: lambda s: check_wine(s, learners),
              CR_ONLY: lambda s: check_cr_only(s, generator),
              NOTES: lambda s: check_notes(s, generator),
              MISSING_LABELS: lambda s: check_missing_labels(s, generator),
              BOOLEANS: lambda s: check_booleans(s, generator)}
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-learners-") as top:
        for heading in SECTIONS:
            before = len(failures)
            try:
                checks[heading](Section(top, document, heading, program, failures))
            except Exception:  # an output that the checks cannot even read: the section fails, the others run
                failures.append(f"{heading}: {traceback.format_exc()}")
            found = len(failures) - before
            verdicts.append(f"{heading.lstrip('# ')}: " + (f"{found} failures" if found else "passed"))
    for line in figures + verdicts:
        print(line)
    return verdict.finish("csv_learners_test", f"{len(SECTIONS)} recipes of text columns, maps, rankings,"
                          " weights and table shapes through their documented commands", failures, shown=40,
                          skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
