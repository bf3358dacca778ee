#!/usr/bin/env python3
"""Whole-program benchmark: sparsify beside the straightforward reading.

Generates three tables from a fixed seed, then times, side by side and
best of several interleaved runs:
  - sparsify,
  - the straightforward program (getline, a string stream per line, a flush
    per line), built from the test reference,
  - copying sparsify's finished output onto an existing file (the disk floor).
It checks that both programs wrote the same bytes and prints MB/s of input,
the ratios and the peak resident memory of each program.

    python3 bench/run.py build/sparsify build/tests/reference_sparsify [--runs N] [--dir D]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time


def mixed_line(r):
    values = []
    for _ in range(30):
        kind = r.random()
        if kind < 0.3:
            values.append("0")
        elif kind < 0.5:
            values.append(str(r.randrange(256)))
        else:
            values.append("%.6f" % r.uniform(-10, 10))
    return "%d %s\n" % (r.choice((-1, 1)), " ".join(values))


def short_line(r):
    values = ["0" if r.random() < 0.6 else str(r.randint(1, 99)) for _ in range(10)]
    return "%d %s\n" % (r.randrange(10), " ".join(values))


def long_line(r):
    return "%d %s\n" % (r.randrange(2), " ".join("%.17g" % r.uniform(-1000, 1000) for _ in range(20)))


# name, line maker, target size in bytes, or None for a line count
TABLES = [
    ("mixed", mixed_line, 50_000_000, None),
    ("short rows", short_line, None, 1_000_000),
    ("long values", long_line, 50_000_000, None),
]


def generate(path, make_line, size, lines):
    if os.path.exists(path):
        return
    r = random.Random(20261214)
    written = count = 0
    with open(path + ".part", "w") as out:
        chunk = []
        while (size is not None and written < size) or (lines is not None and count < lines):
            line = make_line(r)
            chunk.append(line)
            written += len(line)
            count += 1
            if len(chunk) == 10_000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk))
    os.replace(path + ".part", path)


def timed(command, memory_file):
    """Seconds and peak resident memory (KiB) of one run of the command.

    GNU time reports the memory: a child of this Python process would inherit
    the interpreter's own peak in its figure."""
    start = time.perf_counter()
    status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory_file] + command,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(memory_file) as f:
        return seconds, int(f.read().split()[-1])


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sparsify")
    parser.add_argument("reference")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--reference-runs", type=int, default=2, help="the slow program runs fewer times")
    parser.add_argument("--dir", default=os.path.join("build", "bench-data"))
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)

    print("%-12s %8s | %9s %9s %9s | %8s %8s | %9s %9s" % (
        "table", "input", "sparsify", "straight", "copy", "vs strt", "vs copy", "peak mem", "strt mem"))
    for name, make_line, size, lines in TABLES:
        stem = os.path.join(args.dir, name.replace(" ", "_"))
        table = stem + ".txt"
        generate(table, make_line, size, lines)
        out, ref_out, copy, memory = stem + ".out", stem + ".ref", stem + ".copy", stem + ".mem"
        shutil.copyfile(table, copy)  # the copy goes onto an existing file
        best = {"sparsify": (1e9, 0), "straight": (1e9, 0), "copy": (1e9, 0)}
        for run in range(args.runs):
            best["sparsify"] = min(best["sparsify"], timed([args.sparsify, table, out], memory))
            if run < args.reference_runs:
                best["straight"] = min(best["straight"], timed([args.reference, table, ref_out], memory))
            best["copy"] = min(best["copy"], timed(["cp", out, copy], memory))
        if not same_bytes(out, ref_out):
            sys.exit("%s: sparsify and the straightforward program wrote different bytes" % name)
        megabytes = os.path.getsize(table) / 1e6
        s, st, cp = best["sparsify"][0], best["straight"][0], best["copy"][0]
        print("%-12s %6.1fMB | %6.0fMB/s %6.1fMB/s %6.0fMB/s | %7.1fx %7.1fx | %6.1fMiB %6.1fMiB" % (
            name, megabytes, megabytes / s, megabytes / st, megabytes / cp, st / s, s / cp,
            best["sparsify"][1] / 1024, best["straight"][1] / 1024))
        for path in (out, ref_out, copy, memory):
            os.remove(path)
    print("MB/s is input megabytes per second; 'copy' copies sparsify's output. "
          "'vs strt' is how many times faster sparsify is; 'vs copy' how many times slower than the copy.")


if __name__ == "__main__":
    main()
