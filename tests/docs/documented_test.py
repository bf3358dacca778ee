#!/usr/bin/env python3
"""The README's table "How each line is read" and the man page's section of
that name show exactly the lines of documented_lines.tsv, in its order, and
the fuzz corpus file corpus/documented holds exactly their input lines.

    python3 documented_test.py README.md man/sparsify.1.in fuzz/corpus/documented
    python3 documented_test.py --write-corpus fuzz/corpus/documented

A row that shows several lines ("`1 1e 2`, `1 1e+ 2`") stands for each of
them; a row that describes its lines stands for every case with that
description.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from docs import documented
import verdict

SECTION = "How each line is read"


def cell_lines(cell):
    """The lines a table cell shows: each `code` of a list of them, or else
    the cell's words without the backquotes."""
    if re.fullmatch(r"`[^`]*`(, `[^`]*`)*", cell):
        return re.findall(r"`([^`]*)`", cell)
    return [cell.replace("`", "")]


def readme_rows(path):
    """(input, output) as the README's table shows them, in order."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index(f"## {SECTION}\n"):]
    section = section[:section.index("\n## ")]
    rows = [line for line in section.splitlines() if line.startswith("|")][2:]
    shown = []
    for row in rows:
        cells = [cell.strip() for cell in row.strip("|").split("|")]
        outputs = cell_lines(cells[1])
        shown += [(line, output) for line in cell_lines(cells[0]) for output in outputs]
    return shown


def roff_text(text):
    """Roff's escapes in running text, as the page shows them."""
    for escape, shown in ((r"\(->", "->"), (r"\-", "-"), (r"\&", ""), (r"\e", "\\")):
        text = text.replace(escape, shown)
    return re.sub(r"\\f[BIRP]", "", text)


def roff_tag(line):
    """The lines a .TP tag shows: each bold argument of ".B" or of ".BR" when
    the others are ", " between them, else the tag's text."""
    if not line.startswith("."):
        return [roff_text(line)]
    macro, _, rest = line.partition(" ")
    words = [quoted or bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', rest)]
    if macro == ".B":
        return [roff_text(" ".join(words))]
    if macro == ".BR" and all(word == ", " for word in words[1::2]):
        return [roff_text(word) for word in words[::2]]
    return ["".join(roff_text(word) for word in words)]


def man_rows(path):
    """(input, output) as the man page's section shows them, in order: each
    .TP tag and the "->" line after it."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = lines.index(f'.SH "{SECTION.upper()}"')
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH"))
    section = lines[start:end]
    shown = []
    for i, line in enumerate(section):
        if line != ".TP":
            continue
        output = roff_text(section[i + 2])
        if not output.startswith("-> "):
            shown.append((" / ".join(roff_tag(section[i + 1])), "(no -> line)"))
            continue
        shown += [(tag, output[3:]) for tag in roff_tag(section[i + 1])]
    return shown


def file_rows(cases):
    """(input, output) as the tables must show the cases: in order, each once."""
    shown = []
    for case in cases:
        if (case.shown_input, case.shown_output) not in shown:
            shown.append((case.shown_input, case.shown_output))
    return shown


def compare(name, shown, wanted):
    if shown == wanted:
        return []
    missing = [row for row in wanted if row not in shown]
    extra = [row for row in shown if row not in wanted]
    if not missing and not extra:
        return [f"{name} shows the documented lines in another order than documented_lines.tsv"]
    return [f"{name} does not show the documented lines as documented_lines.tsv has them:\n"
            f"  not shown: {missing}\n  not in the file: {extra}"]


def corpus_bytes(cases):
    return b"".join(case.input + b"\n" for case in cases)


def main():
    cases = documented.read()
    if sys.argv[1:2] == ["--write-corpus"] and len(sys.argv) == 3:
        with open(sys.argv[2], "wb") as f:
            f.write(corpus_bytes(cases))
        return 0
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    readme, page, corpus = sys.argv[1:]
    failures = []
    for case in cases:
        # A line the tables show as itself must be one they can show.
        if case.shown_input.encode() == case.input and re.search(rb"[^\x20-\x7e]", case.input):
            failures.append(f"{case.input!r} holds bytes a table cannot show: describe it")
    wanted = file_rows(cases)
    failures += compare("the README", readme_rows(readme), wanted)
    failures += compare("the man page", man_rows(page), wanted)
    with open(corpus, "rb") as f:
        if f.read() != corpus_bytes(cases):
            failures.append(f"{corpus} does not hold the documented input lines; write it with\n"
                            f"  python3 tests/documented_test.py --write-corpus {corpus}")
    return verdict.finish("documented_test", f"{len(cases)} documented lines", failures)


if __name__ == "__main__":
    sys.exit(main())
