#!/usr/bin/env python3
"""The manual page renders without a single warning, with man and with
groff at every warning level, and tells what the README tells: every message
of the program and its exit statuses.

    python3 man_page_test.py path/to/sparsify.1[.gz] path/to/README.md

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
import verdict

SKIPPED = 77


def render(command, env):
    run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=env,
                         timeout=60)
    failures = []
    if run.returncode != 0 or run.stderr:
        failures.append(f"{' '.join(command)}: exit status {run.returncode}, warnings:\n"
                        + run.stderr.decode(errors="replace"))
    return run.stdout.decode(errors="replace"), failures


def readme_messages(readme):
    """The messages in the README's table of messages: its second column."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("## Messages and exit status"):]
    section = section[:section.index("\n\n", section.index("|"))]
    rows = [line for line in section.splitlines() if line.startswith("|")][2:]
    return [row.split("|")[2].strip().strip("`") for row in rows]


def main():
    if len(sys.argv) != 3:
        print("usage: man_page_test.py path/to/sparsify.1 path/to/README.md")
        return 2
    page, readme = map(os.path.abspath, sys.argv[1:])
    if shutil.which("groff") is None:
        print("skipped: groff is not installed (Debian package groff-base)")
        return SKIPPED
    if page.endswith(".gz"):
        # An installed page, compressed; groff reads only plain text.
        with tempfile.TemporaryDirectory(prefix="sparsify-man-") as folder:
            plain = os.path.join(folder, os.path.basename(page)[:-3])
            with gzip.open(page) as f, open(plain, "wb") as out:
                out.write(f.read())
            return check(plain, readme)
    return check(page, readme)


def check(page, readme):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    _, failures = render(["groff", "-ww", "-z", "-man", page], env)
    shown = ""
    skipped = []
    if shutil.which("man"):
        shown, more = render(["man", "--warnings=w", "-l", page], env)
        failures += more
    else:
        skipped.append("man is not installed (Debian package man-db): rendering with man")
        shown, _ = render(["groff", "-man", "-Tutf8", "-P-cbou", page], env)
    # Rendering joins the lines of a paragraph; compare with runs of white
    # space as one space.
    flat = re.sub(r"\s+", " ", shown.replace("\u2010\n", "").replace("-\n", "-"))
    wanted = [*readme_messages(readme), "NAME", "SYNOPSIS", "sparsify input [output]",
              "EXIT STATUS", "0 Success, or the usage message", "255", "EXAMPLES"]
    failures += [f"the page does not show {text!r}" for text in wanted if text not in flat]
    return verdict.finish("man_page_test", f"{len(wanted)} texts looked for", failures,
                          skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
