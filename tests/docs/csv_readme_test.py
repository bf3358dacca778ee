#!/usr/bin/env python3
"""The README's section on sparsify-csv shows what the program does: its
options table names every option of `sparsify-csv --help`, spelt as there
("-d, --delimiter=C"); its example command, run as printed beside a copy of
example/table.csv, writes the output it shows beside that table; and its
table of exit statuses holds exactly the statuses the program returns.

    python3 csv_readme_test.py path/to/README.md path/to/sparsify-csv
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from docs.csv_man_page_test import exit_statuses, help_options
import verdict

HEADING = "## sparsify-csv: tables as people keep them"


def section(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    if HEADING + "\n" not in text:
        return None
    text = text[text.index(HEADING + "\n") + len(HEADING):]
    return text[:text.index("\n## ")] if "\n## " in text else text


def blocks(text):
    """The fenced code blocks, in order: (language, lines)."""
    return [(language, body.split("\n")[:-1])
            for language, body in re.findall(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)]


def table_rows(text, header):
    """The rows of the table whose header line starts with `header`: lists of
    cells."""
    lines = text.split("\n")
    start = next((i for i, line in enumerate(lines) if line.startswith(header)), None)
    if start is None:
        return []
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip("|"))])
    return rows


def check_example(failures, text, program, source):
    """The first sh block is the command; the plain block after it shows the
    table and the output side by side, the output column where the header
    line's second name starts."""
    found = blocks(text)
    command = next((i for i, (language, _) in enumerate(found) if language == "sh"), None)
    if command is None or command + 1 >= len(found):
        failures.append("the section shows no example command with its output")
        return
    shown = found[command + 1][1]
    names = shown[0].split()
    column = shown[0].index(names[-1])
    table = [line[:column].rstrip() for line in shown[1:]]
    output = [line[column:] for line in shown[1:] if line[column:]]
    with open(os.path.join(source, names[0]), encoding="utf-8") as f:
        if f.read().split("\n")[:-1] != table:
            failures.append(f"the example's left column is not {names[0]}: {table}")
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-readme-") as folder:
        os.makedirs(os.path.join(folder, os.path.dirname(names[0])), exist_ok=True)
        shutil.copy(os.path.join(source, names[0]), os.path.join(folder, names[0]))
        for line in found[command][1]:
            words = shlex.split(line)
            if words[0] != "sparsify-csv":
                failures.append(f"the example command is not sparsify-csv: {line}")
                return
            ran = subprocess.run([program, *words[1:]], cwd=folder, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=60)
            if (ran.returncode, ran.stdout, ran.stderr) != (0, b"", b""):
                failures.append(f"{line}: exit status {ran.returncode}, stdout {ran.stdout!r}, stderr {ran.stderr!r}")
                return
        with open(os.path.join(folder, names[-1]), encoding="utf-8") as f:
            written = f.read().split("\n")[:-1]
    if written != output:
        failures.append(f"the example writes {written}, the README shows {output}")


def main():
    if len(sys.argv) != 3:
        print("usage: csv_readme_test.py path/to/README.md path/to/sparsify-csv")
        return 2
    readme, program = map(os.path.abspath, sys.argv[1:])
    failures = []
    text = section(readme)
    if text is None:
        failures.append(f"the README has no section {HEADING!r}")
        return verdict.finish("csv_readme_test", "the README's section", failures)

    listed = " ".join(row[0] for row in table_rows(text, "| Option"))
    options = help_options(program)
    failures += [f"the options table does not show `{option}`" for option in options
                 if f"`{option}`" not in listed]

    check_example(failures, text, program, os.path.dirname(readme))

    documented = {int(row[0]) for row in table_rows(text, "| Exit status") if row[0].isdigit()}
    returned = exit_statuses(program)
    if documented != returned:
        failures.append(f"the exit statuses shown are {sorted(documented)}; the program returns {sorted(returned)}")
    return verdict.finish("csv_readme_test", f"{len(options)} options, the example, exit statuses {sorted(returned)}",
                          failures)


if __name__ == "__main__":
    sys.exit(main())
