#!/usr/bin/env python3
"""The Windows download as a user gets it: the zip that CPack packs holds one
folder with sparsify.exe, sparsify-csv.exe, README.md, LICENSE, docs/ and the
examples, and nothing else; unpacked, sparsify.exe converts the example
(run under Wine) to what the Linux build writes, with Windows line ends, and
sparsify-csv.exe the example table to the same bytes as the Linux build.

    python3 windows_zip_test.py path/to/sparsify-VERSION-win64.zip WINE64 \
        path/to/linux/sparsify path/to/linux/sparsify-csv

WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES come from the environment, as for
the Windows build's other tests. Without Wine the test exits with 77.
"""

import os
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict
from windows import wine


def check_csv_program(failures, launcher, unpacked, linux_program):
    """sparsify-csv.exe from the zip converts the example table, printing
    nothing, to the bytes the Linux build writes: it writes bytes, not text."""
    options = ["--label=last", "--skip=id"]
    run = subprocess.run([launcher, "sparsify-csv.exe", *options, "example\\table.csv", "table-csv.svm"],
                         cwd=unpacked, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if (run.returncode, run.stdout, run.stderr) != (0, b"", b""):
        failures.append(f"sparsify-csv.exe from the zip: exit status {run.returncode},"
                        f" stdout {run.stdout!r}, stderr {run.stderr!r}")
        return
    linux = subprocess.run([linux_program, *options, os.path.join(unpacked, "example", "table.csv")],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    with open(os.path.join(unpacked, "table-csv.svm"), "rb") as f:
        got = f.read()
    if linux.returncode != 0 or got != linux.stdout or not got:
        failures.append(f"sparsify-csv.exe wrote {got!r}; the Linux build {linux}")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    archive, launcher, linux_program, linux_csv_program = sys.argv[1:]
    folder = os.path.basename(archive)[:-len(".zip")]
    docs = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs")
    wanted = {f"{folder}/{name}" for name in
              ("sparsify.exe", "sparsify-csv.exe", "README.md", "LICENSE", "example/table.txt",
               "example/table.csv", *(f"docs/{doc}" for doc in os.listdir(docs)))}
    failures = []
    with zipfile.ZipFile(archive) as z:
        files = {name for name in z.namelist() if not name.endswith("/")}
        if files != wanted:
            failures.append(f"the zip holds {sorted(files)}, expected {sorted(wanted)}")
        launcher = wine.launcher(launcher)
        with tempfile.TemporaryDirectory(prefix="sparsify-zip-") as top:
            z.extractall(top)
            unpacked = os.path.join(top, folder)
            wine.prepare(launcher)
            run = subprocess.run([launcher, "sparsify.exe", "example\\table.txt", "table.svm"],
                                 cwd=unpacked, stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=120)
            if run.returncode != 0 or not run.stdout.startswith(b"Success!\r\n"):
                failures.append(f"sparsify.exe from the zip: exit status {run.returncode},"
                                f" stdout {run.stdout!r}, stderr {run.stderr!r}")
            linux = subprocess.run([linux_program, os.path.join(unpacked, "example", "table.txt"),
                                    os.path.join(top, "linux.svm")],
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if linux.returncode != 0:
                failures.append(f"the Linux build failed on the example: {linux}")
            converted = os.path.join(unpacked, "table.svm")
            if os.path.exists(converted) and linux.returncode == 0:
                with open(converted, "rb") as f, open(os.path.join(top, "linux.svm"), "rb") as g:
                    got, expected = f.read(), g.read().replace(b"\n", b"\r\n")
                if got != expected:
                    failures.append(f"sparsify.exe wrote {got!r}, expected {expected!r}")
            elif not os.path.exists(converted):
                failures.append("sparsify.exe from the zip wrote no table.svm")
            check_csv_program(failures, launcher, unpacked, linux_csv_program)
    return verdict.finish("windows_zip_test", f"{os.path.basename(archive)}: contents and a run",
                          failures)


if __name__ == "__main__":
    sys.exit(main())
