"""What the standalone test scripts share: their closing lines (each failure,
then one line with what was checked and PASS, FAIL or SKIPPED), and the
checks of the documented recipes they run."""

import os
import re
import shutil
import subprocess
import sys

# The exit status that CTest reports as skipped (SKIP_RETURN_CODE).
SKIPPED = 77


def finish(name, checked, failures, shown=None, skipped=()):
    """Prints the failures (the first `shown` of them, if given), the checks
    left out for want of a tool, and the verdict line; returns the script's
    exit status. A test that left out a check and found nothing wrong is
    skipped, not passed: it did not check everything it stands for."""
    for failure in failures[:shown]:
        print(failure)
    for check in skipped:
        print(f"left out: {check}")
    verdict = "FAIL" if failures else "SKIPPED" if skipped else "PASS"
    print(f"{name}: {checked} -> {verdict}")
    return 1 if failures else SKIPPED if skipped else 0


def compare_joined_output(folder, failures):
    """After a recipe that cut big.txt into parts and joined their outputs as
    big.svm beside single.svm, the output of one run: the folder holds just
    those three files, and the joined output is the single run's. Returns the
    single run's output."""
    left = sorted(os.listdir(folder))
    if left != ["big.svm", "big.txt", "single.svm"]:
        failures.append(f"files afterwards: {left}")
    with open(os.path.join(folder, "single.svm"), "rb") as f:
        single = f.read()
    joined = b""
    if os.path.exists(os.path.join(folder, "big.svm")):
        with open(os.path.join(folder, "big.svm"), "rb") as f:
            joined = f.read()
    if joined != single:
        at = next((i for i, (a, b) in enumerate(zip(joined, single)) if a != b),
                  min(len(joined), len(single)))
        failures.append(f"joined output ({len(joined)} bytes) differs from one run"
                        f" ({len(single)} bytes) at byte {at}")
    return single


def program_and_recipe(script, recipe):
    """The program and the document (docs/recipes.md) named on a recipe
    test's command line, once the document is found to show `recipe` word
    for word; otherwise prints why and returns None."""
    if len(sys.argv) != 3:
        print(f"usage: {script} path/to/sparsify path/to/docs/recipes.md")
        return None
    program, document = map(os.path.abspath, sys.argv[1:])
    with open(document, encoding="utf-8") as f:
        if recipe not in f.read():
            print(f"{os.path.basename(document)} does not show the recipe this test runs:\n{recipe}")
            return None
    return program


def written(value):
    """A value as the documented recipe for the LIBSVM tools leaves it: six
    significant digits, and zero for what is below 1e-307 in magnitude after
    rounding."""
    text = f"{value:.6g}"
    return "0" if 0 < abs(float(text)) < 1e-307 else text


def libsvm_line(record):
    """A record's values (label first) as that recipe leaves its line,
    without the line break."""
    return " ".join([written(record[0]), *(f"{i}:{written(v)}" for i, v in enumerate(record[1:], 1))])


def document_blocks(document, heading):
    """The fenced code blocks of the document's section under `heading` (a
    whole heading line, as "### Name"), up to the next heading of its level
    or above: a list of (language, text), in order."""
    with open(document, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if heading not in lines:
        return []
    level = len(heading) - len(heading.lstrip("#"))
    blocks, block = [], None
    for line in lines[lines.index(heading) + 1:]:
        if block is None and re.match(f"#{{1,{level}}} ", line):
            break
        if line.startswith("```"):
            if block is None:
                block = (line[3:].strip(), [])
            else:
                blocks.append((block[0], "".join(text + "\n" for text in block[1])))
                block = None
        elif block is not None:
            block[1].append(line)
    return blocks


def man_page_shown(page):
    """The source of the man page with the escapes of the characters that
    roff would change made back into those characters, so that a command is
    found in it as the documents print it."""
    with open(page, encoding="utf-8") as f:
        source = f.read()
    return (source.replace("\\-", "-").replace("\\(aq", "'").replace("\\(ha", "^")
            .replace("\\e", "\\"))


def gnu_parallel():
    """GNU parallel's path, or None where it is not installed."""
    path = shutil.which("parallel")
    if path is None:
        return None
    version = subprocess.run([path, "--version"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
    # moreutils ships another program under the same name.
    return path if "GNU parallel" in version.stdout else None


def run_in(command, folder, **kwargs):
    """Runs a command in `folder` with no standard input, its output kept."""
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=240, **kwargs)


def failed(what, result):
    """A failure line for a command that `run_in` ran, with what it printed."""
    return (f"{what}: exit status {result.returncode}\nstdout: {result.stdout.decode(errors='replace')}"
            f"\nstderr: {result.stderr.decode(errors='replace')}")
