#!/usr/bin/env python3
"""The manual page of sparsify-csv renders without a single warning, with man
and with groff at every warning level, and names what the program has: every
option that `sparsify-csv --help` lists, spelt as there with the name of its
value ("-d, --delimiter=C"), and, under EXIT STATUS, exactly the statuses
that the program returns (found by running it: --help, an input that does
not exist, no arguments).

    python3 csv_man_page_test.py path/to/sparsify-csv.1[.gz] path/to/sparsify-csv

Without groff the test exits with 77, which CTest reports as skipped; so it
does without man (Debian package man-db), after checking with groff alone.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from docs.man_page_test import render
import verdict


def help_options(program):
    """Each option line of --help as the page must show it: "-d, --delimiter=C",
    "--header"."""
    shown = subprocess.run([program, "--help"], stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60, text=True).stdout
    return [m.group(1) for m in re.finditer(r"^ +((?:-\w, )?--[\w-]+(?:=\S+)?)", shown, re.M)]


def exit_statuses(program):
    """The statuses the program returns: success, a failure, a usage error."""
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-man-") as folder:
        runs = (["--help"], ["no such table.csv"], [])
        return {subprocess.run([program, *args], cwd=folder, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60).returncode for args in runs}


def section(shown, heading):
    """The rendered lines of a section, up to the next heading."""
    lines = shown.splitlines()
    if heading not in lines:
        return []
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if re.match(r"[A-Z]", lines[i])), len(lines))
    return lines[start:end]


def check(page, program):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    _, failures = render(["groff", "-ww", "-z", "-man", page], env)
    skipped = []
    if shutil.which("man"):
        shown, more = render(["man", "--warnings=w", "-l", page], env)
        failures += more
    else:
        skipped.append("man is not installed (Debian package man-db): rendering with man")
        shown, _ = render(["groff", "-man", "-Tutf8", "-P-cbou", page], env)
    # Rendering joins the lines of a paragraph and may break a word at a
    # hyphen; compare with runs of white space as one space.
    flat = re.sub(r"\s+", " ", shown.replace("\u2010\n", "").replace("-\n", "-"))
    options = help_options(program)
    if len(options) < 10:
        failures.append(f"--help lists only these options: {options}")
    failures += [f"the page does not show the option {option!r}" for option in options if option not in flat]
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "DIAGNOSTICS", "EXIT STATUS", "EXAMPLES"):
        if not section(shown, heading):
            failures.append(f"the page has no section {heading}")
    documented = {int(m.group(1)) for line in section(shown, "EXIT STATUS")
                  if (m := re.match(r" {7}(\d+) ", line))}
    returned = exit_statuses(program)
    if documented != returned:
        failures.append(f"EXIT STATUS tells {sorted(documented)}; the program returns {sorted(returned)}")
    return verdict.finish("csv_man_page_test", f"{len(options)} options and exit statuses {sorted(returned)}",
                          failures, skipped=skipped)


def main():
    if len(sys.argv) != 3:
        print("usage: csv_man_page_test.py path/to/sparsify-csv.1 path/to/sparsify-csv")
        return 2
    page, program = map(os.path.abspath, sys.argv[1:])
    if shutil.which("groff") is None:
        print("skipped: groff is not installed (Debian package groff-base)")
        return verdict.SKIPPED
    if page.endswith(".gz"):
        # An installed page, compressed; groff reads only plain text.
        with tempfile.TemporaryDirectory(prefix="sparsify-csv-man-") as folder:
            plain = os.path.join(folder, os.path.basename(page)[:-3])
            with gzip.open(page) as f, open(plain, "wb") as out:
                out.write(f.read())
            return check(plain, program)
    return check(page, program)


if __name__ == "__main__":
    sys.exit(main())
