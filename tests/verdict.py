"""What the standalone test scripts share: their closing lines (each failure,
then one line with what was checked and PASS, FAIL or SKIPPED), and the
checks of the README recipes they run."""

import os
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
    """The program and README.md named on a recipe test's command line, once
    the README is found to show `recipe` word for word; otherwise prints why
    and returns None."""
    if len(sys.argv) != 3:
        print(f"usage: {script} path/to/sparsify path/to/README.md")
        return None
    program, readme = map(os.path.abspath, sys.argv[1:])
    with open(readme, encoding="utf-8") as f:
        if recipe not in f.read():
            print(f"README.md does not show the recipe this test runs:\n{recipe}")
            return None
    return program


def gnu_parallel():
    """GNU parallel's path, or None where it is not installed."""
    path = shutil.which("parallel")
    if path is None:
        return None
    version = subprocess.run([path, "--version"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True)
    # moreutils ships another program under the same name.
    return path if "GNU parallel" in version.stdout else None
