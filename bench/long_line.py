#!/usr/bin/env python3
"""Memory on one very wide row: a table of a single line of 100 MB, and of
1 GB, converted by sparsify and by the straightforward program. Prints the
peak resident memory of each (from /usr/bin/time), sparsify's speed, and
whether both wrote the same bytes.

    python3 bench/long_line.py build/sparsify build/tests/reference_sparsify [--sizes 100,1000] [--dir D]

Sizes are in MB. The files are made once in --dir (default: a folder in
/tmp) from a fixed seed and kept for the next run.
"""

import argparse
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import time


def make_row(path, size):
    """One line of `size` bytes of mixed values: a label, then zeros, small
    integers and %.6f decimals, a stretch of 1 MB repeated."""
    if os.path.exists(path):
        return
    r = random.Random(20261214)
    values = []
    length = 0
    while length < 1_000_000:
        kind = r.random()
        value = "0" if kind < 0.3 else str(r.randrange(256)) if kind < 0.5 else "%.6f" % r.uniform(-10, 10)
        values.append(value)
        length += len(value) + 1
    stretch = (" ".join(values) + " ").encode()
    with open(path + ".part", "wb") as out:
        out.write(b"1 ")
        written = 2
        while written + len(stretch) < size:
            out.write(stretch)
            written += len(stretch)
        out.write(b"7\n")
    os.rename(path + ".part", path)


def run(program, source, target):
    """Runs `program source target`; returns (seconds, peak memory in KiB)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", program, source, target],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=True)
    seconds = time.perf_counter() - start
    return seconds, int(done.stderr.decode().split()[-1])


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sparsify")
    parser.add_argument("reference")
    parser.add_argument("--sizes", default="100,1000")
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "sparsify-long-line"))
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    print("| row | sparsify | sparsify peak memory | straightforward peak memory | same bytes |")
    print("|---|---|---|---|---|")
    for size_mb in map(int, args.sizes.split(",")):
        row = os.path.join(args.dir, f"row-{size_mb}MB.txt")
        make_row(row, size_mb * 1_000_000)
        ours, theirs = row + ".svm", row + ".reference.svm"
        seconds, memory = run(args.sparsify, row, ours)
        _, reference_memory = run(args.reference, row, theirs)
        same = digest(ours) == digest(theirs)
        os.remove(ours)
        os.remove(theirs)
        print(f"| {size_mb} MB, one line | {size_mb / seconds:.0f} MB/s | {memory / 1024:.1f} MiB "
              f"| {reference_memory / 1024:.0f} MiB | {'yes' if same else 'NO'} |", flush=True)
        if not same:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
