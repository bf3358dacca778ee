#!/usr/bin/env python3
"""Writes the small tables beside this script, each of a kind that the
recipes with sparsify alone turned into a broken training file without a
word, and that sparsify-csv converts in one command:

  row_names.csv      as R's write.csv writes a data frame: row names first,
                     quoted, under an empty name; the label `y` last
  species_train.csv  class names as labels, training table (R's quoting)
  species_test.csv   and test table (no quotes, the classes in another order)
  missing.csv        empty cells, NA, NaN and ? among the features
  european.csv       ';' between fields and ',' in numbers
  label_middle.csv   the label in the third of five columns
  dates.csv          the label last; IDs, dates and counts that six
                     significant digits would cut

The values are made up from a fixed seed; each table follows a plain rule
(a linear one with some noise, or well-apart classes) so that a learner
that reads it right scores well. The tables are committed; this script
says how they were made:

    python3 make_tables.py [FOLDER]
"""

import os
import random
import sys


def row_names(rng):
    """R's write.csv: every name and text quoted, numbers not; the row names
    are text, some with the delimiter or a doubled quote inside."""
    lines = ['"","x1","x2","x3","y"']
    for row in range(1, 121):
        kind = rng.randrange(10)
        if kind == 0:
            name = f'"Model {row}, long wheelbase"'
        elif kind == 1:
            name = f'"The ""{row}"" special"'
        else:
            name = f'"{rng.choice(["Alpha", "Beta", "Gamma", "Delta"])} {row}"'
        x1 = round(rng.uniform(0, 10), 1)
        x2 = rng.randrange(0, 201)
        x3 = round(rng.uniform(-1, 1), 3)
        y = 2 * x1 - 0.03 * x2 + 4 * x3 + rng.gauss(0, 0.5)
        lines.append(f"{name},{x1},{x2},{x3},{y:.2f}")
    return lines


SPECIES = {"alba": (4.8, 3.6, 1.4, 0.3), "lutea": (6.0, 2.7, 4.3, 1.3), "rubra": (6.9, 3.1, 5.8, 2.1)}


def species_rows(rng, count):
    rows = []
    for name, means in SPECIES.items():
        for _ in range(count):
            rows.append((name, [max(0.1, round(rng.gauss(m, 0.25), 1)) for m in means]))
    return rows


def species(rng):
    """A training table as R writes it (names quoted) with the species in a
    shuffled order, and a test table as pandas writes it (no quotes) with
    the species in the reverse of the training table's first appearances,
    so that numbering by first appearance alone would give them other
    numbers."""
    header = ["sepal_length", "sepal_width", "petal_length", "petal_width", "species"]
    train_rows = species_rows(rng, 35)
    rng.shuffle(train_rows)
    train = [",".join(f'"{h}"' for h in header)]
    train += [",".join([*map(str, values), f'"{name}"']) for name, values in train_rows]
    first_seen = list(dict.fromkeys(name for name, _ in train_rows))
    test_rows = species_rows(rng, 10)
    test_rows.sort(key=lambda row: -first_seen.index(row[0]))
    test = [",".join(header)] + [",".join([*map(str, values), name]) for name, values in test_rows]
    return train, test


MISSING = ["", "", "NA", "NA", "NaN", "?"]


def missing(rng):
    """The label first, five features of which about one in eight cells is
    missing, written as pandas (empty) or R (NA) writes it, or NaN, or ?;
    the last column too, so that some lines end with a delimiter."""
    lines = ["y,x1,x2,x3,x4,x5"]
    for _ in range(150):
        x = [rng.gauss(0, 1) for _ in range(5)]
        y = x[0] + 2 * x[1] - x[2] + 0.5 * x[3] + rng.gauss(0, 0.2)
        cells = [rng.choice(MISSING) if rng.random() < 0.12 else f"{v:.3f}" for v in x]
        lines.append(",".join([f"{y:.3f}", *cells]))
    return lines


def european(rng):
    """A spreadsheet saved where the comma is the decimal mark: ';' between
    fields, names with umlauts in quotes, negative and whole numbers."""
    lines = ['"Preis";"Fläche";"Zimmer";"Lage";"Abweichung"']
    for _ in range(120):
        area = rng.uniform(30, 160)
        rooms = rng.randrange(1, 7)
        place = rng.random()
        deviation = rng.uniform(-2, 2)
        price = 2.5 * area + 10 * rooms + 80 * place + rng.gauss(0, 8)
        cells = [f"{price:.2f}", f"{area:.1f}", str(rooms), f"{place:.2f}", f"{deviation:.2f}"]
        lines.append(";".join(cell.replace(".", ",") for cell in cells))
    return lines


def label_middle(rng):
    """A yes/no label in the third column; the features on very different
    scales. Records near the rule's boundary are left out, so that the
    classes are apart."""
    lines = ["age,income,bought,visits,score"]
    while len(lines) < 161:
        age = rng.randrange(18, 81)
        income = rng.randrange(20, 121) * 1000
        visits = rng.randrange(0, 31)
        score = rng.random()
        margin = (visits - 15) / 15 + (score - 0.5) * 2 + (income - 70000) / 50000
        if abs(margin) < 0.3:
            continue
        lines.append(f"{age},{income},{1 if margin > 0 else 0},{visits},{score:.4f}")
    return lines


def dates(rng):
    """Readings between May and July 1980, the label last: 1 from 15 June
    on. Six significant digits make every date of a month one number, so
    only the dates' every digit tells the label."""
    lines = ["station,date,count,reading,after"]
    for _ in range(150):
        day = rng.randrange(92)
        month, day_of_month = (5, day + 1) if day < 31 else (6, day - 30) if day < 61 else (7, day - 60)
        date = 19800000 + month * 100 + day_of_month
        station = 400000000000 + rng.randrange(10**9)
        count = rng.randrange(10**8, 10**10)
        reading = round(rng.gauss(20, 5), 2)
        lines.append(f"{station},{date},{count},{reading},{1 if date >= 19800615 else 0}")
    return lines


def tables():
    """Each table's file name and text; one seed for each, so that changing
    one table leaves the others as they are."""
    made = {"row_names.csv": row_names(random.Random(1))}
    made["species_train.csv"], made["species_test.csv"] = species(random.Random(2))
    made["missing.csv"] = missing(random.Random(3))
    made["european.csv"] = european(random.Random(4))
    made["label_middle.csv"] = label_middle(random.Random(5))
    made["dates.csv"] = dates(random.Random(6))
    return {name: "".join(line + "\n" for line in lines) for name, lines in made.items()}


def main():
    if len(sys.argv) > 2:
        print(__doc__)
        return 2
    folder = sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    for name, text in tables().items():
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
