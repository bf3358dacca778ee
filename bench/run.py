#!/usr/bin/env python3
"""Whole-program benchmark: sparsify beside the straightforward reading and
beside what users would pick instead.

Generates three tables from a fixed seed, then times, side by side and
best of several interleaved runs:
  - sparsify,
  - the straightforward program (getline, a string stream per line, a flush
    per line), built from the test reference,
  - copying sparsify's finished output onto an existing file (the disk floor),
  - where installed, the peers: a mawk one-liner that prints %.6g, a plain
    Python loop, and numpy's loadtxt with scikit-learn's dump_svmlight_file.
It checks which programs wrote sparsify's bytes (the straightforward one
must), and prints MB/s of input, the ratios and the peak resident memory of
each program, as Markdown tables. With matplotlib it also draws the MB/s as
an SVG bar chart.

    /usr/bin/python3 bench/run.py build/sparsify build/tests/reference_sparsify [--runs N] [--dir D] [--chart F]

The Python peers run in the Python that runs this script: Debian's numpy,
scikit-learn and matplotlib (python3-numpy, python3-sklearn,
python3-matplotlib) are installed for /usr/bin/python3.
"""

import argparse
import json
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


# The peers, as a user would write them. Each takes the input and output
# names; the ones that write to standard output get it redirected.
MAWK_PROGRAM = '{ printf "%.6g", $1; for (i = 2; i <= NF; i++) printf " %d:%.6g", i - 1, $i; print "" }'

PYTHON_LOOP = """\
import sys
with open(sys.argv[1]) as table, open(sys.argv[2], "w") as out:
    for line in table:
        values = line.split()
        out.write(" ".join(["%.6g" % float(values[0])]
                           + ["%d:%.6g" % (i, float(v)) for i, v in enumerate(values[1:], 1)]) + "\\n")
"""

NUMPY_SKLEARN = """\
import sys
import numpy
from sklearn.datasets import dump_svmlight_file
data = numpy.loadtxt(sys.argv[1], ndmin=2)
dump_svmlight_file(data[:, 1:], data[:, 0], sys.argv[2], zero_based=False)
"""


def peers():
    """(name, command maker, writes to standard output, note) of each peer
    installed here."""
    found = []
    mawk = shutil.which("mawk")
    if mawk:
        found.append(("mawk %.6g", lambda table, out: [mawk, MAWK_PROGRAM, table], True, ""))
    found.append(("Python loop", lambda table, out: [sys.executable, "-c", PYTHON_LOOP, table, out],
                  False, ""))
    if subprocess.run([sys.executable, "-c", "import numpy, sklearn"], capture_output=True).returncode == 0:
        found.append(("numpy + scikit-learn",
                      lambda table, out: [sys.executable, "-c", NUMPY_SKLEARN, table, out], False,
                      "zeros dropped, %.16g"))
    return found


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


def timed(command, memory_file, output=None):
    """Seconds and peak resident memory (KiB) of one run of the command, its
    standard output going to the file `output` if given.

    GNU time reports the memory: a child of this Python process would inherit
    the interpreter's own peak in its figure."""
    with open(output or os.devnull, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory_file] + command,
                                stdin=subprocess.DEVNULL, stdout=stdout).returncode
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


def speed_text(megabytes_per_second):
    """Three significant digits, without an exponent."""
    if megabytes_per_second >= 100:
        return "%.0f MB/s" % megabytes_per_second
    return "%s MB/s" % float("%.3g" % megabytes_per_second)


def draw_chart(path, results):
    """Horizontal bars of MB/s, one group a table, on a log scale: the
    programs differ by two orders of magnitude."""
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    # Text stays text, and the ids do not change from run to run, so that
    # the committed chart changes only with its figures.
    matplotlib.rcParams["svg.fonttype"] = "none"
    matplotlib.rcParams["svg.hashsalt"] = "sparsify"
    programs = list(dict.fromkeys(program for rows in results.values() for program, *_ in rows))
    colours = dict(zip(programs, plt.get_cmap("tab10").colors))
    fig, ax = plt.subplots(figsize=(8, 1.2 + 0.32 * sum(len(rows) + 1 for rows in results.values())))
    y, ticks, labels = 0, [], []
    for name, rows in results.items():
        for program, speed, *_ in rows:
            ax.barh(y, speed, color=colours[program])
            ax.text(speed * 1.05, y, speed_text(speed), va="center", fontsize=8)
            ticks.append(y)
            labels.append(f"{name}: {program}")
            y += 1
        y += 1
    ax.set_yticks(ticks, labels, fontsize=8)
    ax.invert_yaxis()
    ax.set_xscale("log")
    speeds = [speed for rows in results.values() for _, speed, *_ in rows]
    ax.set_xlim(min(speeds) / 2, max(speeds) * 4)
    ax.set_xlabel("input MB/s, best run (log scale)")
    ax.set_title("sparsify and what users would pick instead", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, metadata={"Date": None})
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sparsify")
    parser.add_argument("reference")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--reference-runs", type=int, default=2, help="the slow programs run fewer times")
    parser.add_argument("--dir", default=os.path.join("build", "bench-data"))
    parser.add_argument("--chart", help="the SVG chart's file (default: speed.svg in --dir)")
    parser.add_argument("--scale", type=float, default=1.0,
                        help="size of the tables against the default, for a quick try (keep a --dir of its own)")
    parser.add_argument("--no-peers", action="store_true",
                        help="time sparsify, the straightforward program and the copy alone")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    chart = args.chart or os.path.join(args.dir, "speed.svg")
    others = [] if args.no_peers else peers()

    summary = ["| table | input | sparsify | straightforward | vs straightforward | vs copy | peak memory |",
               "|---|---|---|---|---|---|---|"]
    results = {}
    for name, make_line, size, lines in TABLES:
        stem = os.path.join(args.dir, name.replace(" ", "_"))
        table = stem + ".txt"
        generate(table, make_line, size and int(size * args.scale), lines and int(lines * args.scale))
        out, ref_out, copy, memory = stem + ".out", stem + ".ref", stem + ".copy", stem + ".mem"
        shutil.copyfile(table, copy)  # the copy goes onto an existing file
        best = {"sparsify": (1e9, 0), "straightforward": (1e9, 0), "copy": (1e9, 0)}
        for peer, *_ in others:
            best[peer] = (1e9, 0)
        for run in range(args.runs):
            best["sparsify"] = min(best["sparsify"], timed([args.sparsify, table, out], memory))
            if run < args.reference_runs:
                best["straightforward"] = min(best["straightforward"],
                                              timed([args.reference, table, ref_out], memory))
                for number, (peer, command, to_stdout, _) in enumerate(others):
                    peer_out = "%s.peer%d" % (stem, number)
                    best[peer] = min(best[peer], timed(command(table, peer_out), memory,
                                                       peer_out if to_stdout else None))
            best["copy"] = min(best["copy"], timed(["cp", out, copy], memory))
        if not same_bytes(out, ref_out):
            sys.exit("%s: sparsify and the straightforward program wrote different bytes" % name)
        same = {"straightforward": True}
        for number, (peer, *_) in enumerate(others):
            peer_out = "%s.peer%d" % (stem, number)
            same[peer] = same_bytes(out, peer_out)
            os.remove(peer_out)

        megabytes = os.path.getsize(table) / 1e6
        s = best["sparsify"][0]
        st, cp = best["straightforward"][0], best["copy"][0]
        summary.append("| %s | %.1f MB | %.0f MB/s | %.1f MB/s | %.1fx faster | %.1fx slower | %.1f MiB |" % (
            name, megabytes, megabytes / s, megabytes / st, st / s, s / cp, best["sparsify"][1] / 1024))
        rows = []
        for program in ["sparsify", "copy", "straightforward", *(peer for peer, *_ in others)]:
            seconds, kib = best[program]
            note = next((n for p, _, _, n in others if p == program), "")
            rows.append((program, megabytes / seconds, seconds / s, kib / 1024,
                         "" if program in ("sparsify", "copy") else
                         "same" if same[program] else "differ" + (": " + note if note else "")))
        results[name] = rows
        for path in (out, ref_out, copy, memory):
            os.remove(path)

    print("\n".join(summary))
    print()
    print("| table | program | MB/s | vs sparsify | peak memory | bytes |")
    print("|---|---|---|---|---|---|")
    for name, rows in results.items():
        for program, speed, ratio, mib, bytes_note in rows:
            versus = "" if program == "sparsify" else (
                "%.1fx slower" % ratio if ratio >= 1 else "%.1fx faster" % (1 / ratio))
            print("| %s | %s | %s | %s | %.1f MiB | %s |" % (name, program, speed_text(speed), versus, mib,
                                                             bytes_note))
    print()
    print("MB/s is input megabytes per second, best run; 'copy' copies sparsify's output onto an"
          " existing file. 'bytes' says whether a program wrote sparsify's bytes.")
    missing = [p for p in ("mawk %.6g", "numpy + scikit-learn") if p not in (q for q, *_ in others)]
    if missing:
        print("not installed here, so not timed: " + ", ".join(missing))
    with open(os.path.join(args.dir, "figures.json"), "w") as f:
        json.dump(results, f, indent=1)
    try:
        draw_chart(chart, results)
        print("chart: " + chart)
    except ImportError:
        print("no chart: %s cannot import matplotlib (Debian package python3-matplotlib)" % sys.executable)


if __name__ == "__main__":
    main()
