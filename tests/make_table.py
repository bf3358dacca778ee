#!/usr/bin/env python3
"""Writes a table of mixed, 17-digit and odd number text from a fixed seed,
for comparing the output of two builds byte for byte (CI compares the
cross-built programs, run under qemu-user, with the native one).

    python3 make_table.py OUTPUT [LINES]
"""

import random
import sys

# Text where reading or rounding goes wrong most easily: exponents at the
# ends of the range, subnormals, overflow, ties at the 7th digit, carries,
# and text that ends a line or a number.
ODD = ["0", "-0", "+0", "00", ".5", "5.", "1e5", "1E-5", "1e+06", "1e", "1e+", ".", "-", "+.5", "1.5.5",
       "1-2", "0x10", "0x1p3", "inf", "nan", "7A", "1e308", "1e309", "1.7976931348623157e308",
       "1.7976931348623159e308", "2.2250738585072014e-308", "4.9406564584124654e-324", "2e-324",
       "1e-320", "1e-400", "-1e-400", "1234565", "1.234565", "0.0001234565", "9999995", "999999.5",
       "99999.95", "0.00009999995", "1.2345650000000001", "123456789012345678901234567890", "0.0001",
       "0.00001", "1,5", "3:1", "\v", "\f", "\r", "\x80", "\xff"]


def number(r):
    kind = r.random()
    if kind < 0.25:
        return "0"
    if kind < 0.4:
        return str(r.randrange(256))
    if kind < 0.6:
        return "%.6f" % r.uniform(-10, 10)
    if kind < 0.75:
        return "%.17g" % r.uniform(-1000, 1000)
    if kind < 0.85:
        return "%.*e" % (r.randrange(20), r.uniform(1, 10) * 10.0 ** r.randrange(-320, 309))
    if kind < 0.9:
        return "%d.%s5e%d" % (r.randrange(1, 10), "".join(r.choice("0123456789") for _ in range(5)),
                              r.randrange(-30, 31))
    return r.choice(ODD)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    lines = int(sys.argv[2]) if len(sys.argv) == 3 else 100_000
    r = random.Random(20270105)
    with open(sys.argv[1], "w", encoding="latin-1", newline="") as out:
        for _ in range(lines):
            separators = (" ", " ", " ", "\t", "  ", " \t")
            values = [number(r) for _ in range(r.randrange(1, 25))]
            out.write("".join(v + r.choice(separators) for v in values).rstrip(" \t")
                      + ("\r\n" if r.random() < 0.05 else "\n"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
