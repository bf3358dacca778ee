#!/usr/bin/env python3
"""The Windows build converts as the Linux build does, and as the stream's
`>>` and `<<` do on Windows, under Wine.

    python3 windows_conversion_test.py WINE64 sparsify.exe reference_sparsify.exe

Each input goes through both Windows programs; the outputs must be the bytes
given here and the same as each other. Differences from Linux come from the
text mode of Windows files only: CRLF line ends in the output, CRLF read as a
line end, and Ctrl-Z (0x1A) read as the end of the file. Without Wine the test
exits with 77, which CTest reports as skipped.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from docs import documented
import verdict
from windows import wine

# (input line, output line) as on Linux; each input line ends with "\n".
# The documented lines, then more.
ROWS = [(case.input, case.output) for case in documented.read()] + [
    (b"1 2 3 \t\v\f", b"1 1:2 2:3"),
    (b" \t ", b""),
    (b"1 -1e400 2", b"1"),
    (b"1 4.9e-324 2.4e-324", b"1 1:4.94066e-324 2:0"),
    # Two exponent digits, as printf's %g writes them, not three.
    (b"1 1e+06 1e-05 1e+100 1e-100 123456789 0.0001 0.00001 1.7976931348623157e308",
     b"1 1:1e+06 2:1e-05 3:1e+100 4:1e-100 5:1.23457e+08 6:0.0001 7:1e-05 8:1.79769e+308"),
    # A CR before the line end is part of the line end; elsewhere it is white
    # space, as on Linux.
    (b"1 2\r", b"1 1:2"),
    (b"1 2\r3 4", b"1 1:2 2:3 3:4"),
    (b"1 2\r\r", b"1 1:2"),
]

# (name, input, output): whole files, the Windows output.
FILES = [
    ("rows", b"".join(line + b"\n" for line, _ in ROWS),
     b"".join(out + b"\r\n" for _, out in ROWS)),
    ("crlf_line_ends", b"1 2\r\n\r\n3 4\r\n", b"1 1:2\r\n\r\n3 1:4\r\n"),
    ("last_line_without_line_end", b"1 2\n3 4", b"1 1:2\r\n3 1:4\r\n"),
    # Ctrl-Z ends a text file on Windows, in the middle of a line too; on
    # Linux it would only stop its line.
    ("ctrl_z_ends_the_input", b"1 2\n3 4\x1a5 6\n7 8\n", b"1 1:2\r\n3 1:4\r\n"),
    ("ctrl_z_at_line_start", b"1 2\n\x1a\n7 8\n", b"1 1:2\r\n"),
    ("ctrl_z_first", b"\x1a1 2\n", b""),
]


def random_table(rng, lines):
    """Rows of numbers in the spellings people use, with odd lines among them."""
    def number():
        kind = rng.randrange(6)
        if kind == 0:
            return rng.choice(["0", "-0", "0.0", "1e-400", "1e400", "x", "1e-320"])
        if kind == 1:
            return str(rng.randrange(-10**12, 10**12))
        if kind == 2:
            return f"{rng.uniform(-1, 1):.{rng.randrange(1, 20)}g}"
        if kind == 3:
            return f"{rng.uniform(-10, 10):.{rng.randrange(0, 17)}e}"
        if kind == 4:
            return f"{rng.randrange(1, 10)}.{rng.randrange(10**5)}e{rng.randrange(-330, 330)}"
        return repr(rng.uniform(-1e7, 1e7))
    return "".join(" ".join(number() for _ in range(rng.randrange(0, 30)))
                   + rng.choice(["\n", "\r\n", " \n"]) for _ in range(lines)).encode()


def convert(wine_path, program, folder, data):
    with open(os.path.join(folder, "in.txt"), "wb") as f:
        f.write(data)
    out = os.path.join(folder, "out.txt")
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([wine_path, program, "in.txt", "out.txt"], cwd=folder,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if run.returncode != 0 or not os.path.exists(out):
        return f"failed: {run}"
    with open(out, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    wine_path = wine.launcher(sys.argv[1])
    program, reference = map(os.path.abspath, sys.argv[2:])
    wine.prepare(wine_path)
    cases = [*FILES, ("random_table", random_table(random.Random(11), 5000), None)]
    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-windows-") as folder:
        for name, data, expected in cases:
            converted = convert(wine_path, program, folder, data)
            by_reference = convert(wine_path, reference, folder, data)
            if expected is not None and converted != expected:
                failures.append(f"{name}: sparsify.exe wrote {converted!r},\nexpected {expected!r}")
            if converted != by_reference:
                failures.append(f"{name}: sparsify.exe wrote {converted[:2000]!r},"
                                f"\nreference_sparsify.exe {by_reference[:2000]!r}")
    return verdict.finish("windows_conversion_test", f"{len(cases)} files", failures)


if __name__ == "__main__":
    sys.exit(main())
