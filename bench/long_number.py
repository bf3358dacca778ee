#!/usr/bin/env python3
"""Time on one very long number: a line holding a single number of 16 MiB,
and one of 64 MiB, converted by sparsify. Prints the time of each (best of
--runs) and their ratio, which stays near 4 when the time grows with the
input alone.

    python3 bench/long_number.py build/sparsify [--runs 3] [--dir D]

Two shapes of number, each read back to 1 by its exponent: "0." and zeros
before a "1", and a "1" and zeros before the point. The files are made once
in --dir (default: a folder in /tmp) and kept for the next run.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
SHAPES = {
    "0.000...1e+N": lambda n: b"0." + b"0" * n + b"1e%d\n" % (n + 1),
    "1000...0e-N": lambda n: b"1" + b"0" * n + b"e-%d\n" % n,
}


def make_file(path, text):
    if not os.path.exists(path):
        with open(path + ".part", "wb") as f:
            f.write(text)
        os.rename(path + ".part", path)


def best_time(program, source, target, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([program, source, target], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    with open(target, "rb") as f:
        output = f.read()
    os.remove(target)
    return best, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sparsify")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "sparsify-long-number"))
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    print("| number | 16 MiB | 64 MiB | ratio | output |")
    print("|---|---|---|---|---|")
    for name, make in SHAPES.items():
        times = []
        outputs = set()
        for size in (16, 64):
            path = os.path.join(args.dir, f"{name.split('e')[0].replace('.', '_')}-{size}MiB.txt")
            make_file(path, make(size * MIB))
            seconds, output = best_time(args.sparsify, path, path + ".svm", args.runs)
            times.append(seconds)
            outputs.add(output)
        shown = " / ".join(repr(o)[2:-1] for o in sorted(outputs))
        print(f"| `{name}` | {times[0]:.3f} s | {times[1]:.3f} s | {times[1] / times[0]:.1f} | `{shown}` |",
              flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
