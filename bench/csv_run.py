#!/usr/bin/env python3
"""Whole-program benchmark of sparsify-csv: the mixed table of run.py, once
blank-separated for sparsify and once as a CSV file with a header line and
the label last, converted side by side, pinned to one core, interleaved,
best of several runs:
  - sparsify on the blank-separated table,
  - sparsify-csv --label=last (the default options otherwise),
  - sparsify-csv --label=last --precision=keep,
  - sparsify-csv --label=last --zeros=keep, which must write sparsify's bytes,
  - sparsify-csv on the same table as R's write.csv writes it on Windows,
    with a text column: quoted row names first, the text quoted last, CR LF
    line ends (--skip=1,note --label=y),
  - the shell recipe that did the job before sparsify-csv: tail | tr | awk,
    sparsify, grep | sed, sed (fewer runs: it is slow).
With --compressed, also the CSV table compressed as gzip (at its default
level) and zstd (at its default level) read, with a column of the ratio to
the plain table:
  - sparsify-csv on the .csv.gz and on the .csv.zst, decompressing on a
    thread of its own (the two cores that --cores names: the conversion and
    the decompression),
  - zcat and zstd -dc alone, their output to a file, and each piped into
    sparsify-csv -, the way before it read compressed input.
A build that reads gzip with zlib (cmake -B build-zlib -DSPARSIFY_GZIP=ZLIB)
given as a second --build shows ISA-L's inflate beside zlib's.
For each build given it prints MB/s of input, the ratios to sparsify and to
the shell recipe, and the peak resident memory, as a Markdown table.

A second table times the shapes that once made cliffs, each at the default
precision and at --precision=keep where it has numbers to keep:
  - zeros: 200 columns, 80% zeros, the others integers 1-255 and %.6f
    decimals, label last;
  - integers: 100 columns of integers 0-99, label first;
  - wide lines: 20 MB of 0, 1 and 2 at 32,767, 32,768 and 100,000 fields a
    line, no header, label first.

    python3 bench/csv_run.py [--build NAME=DIR ...] [--runs N] [--dir D] [--cores LIST] [--compressed]

Each DIR holds the two programs; by default the one build in build/. The
portable build: cmake -B build-portable -DSPARSIFY_VECTOR_CODE=OFF.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import generate, mixed_line, same_bytes, speed_text, timed  # noqa: E402

SIZE = 50_000_000

OLD_RECIPE = ("tail -n +2 {csv} | tr , ' ' | awk '{{ label = $NF; $NF = \"\"; print label, $0 }}' > {stem}.txt"
              " && {sparsify} {stem}.txt {stem}.svm > /dev/null"
              " && grep -v '^$' {stem}.svm | sed -E 's/:-?[0-9.]+e-(30[89]|3[1-9][0-9])/:0/g' > {stem}.libsvm"
              " && sed -E 's/ [0-9]+:-?0( [0-9]+:-?0)*( |$)/\\2/g' {stem}.libsvm > {stem}.sparse")


def write_csv(blank_table, csv_table):
    """The blank-separated table's values, label last, under a header."""
    if os.path.exists(csv_table):
        return
    with open(blank_table) as table, open(csv_table + ".part", "w") as out:
        first = True
        for line in table:
            values = line.split()
            if first:
                out.write(",".join(["x%d" % i for i in range(1, len(values))] + ["y"]) + "\n")
                first = False
            out.write(",".join(values[1:] + values[:1]) + "\n")
    os.replace(csv_table + ".part", csv_table)


def zeros_line(r):
    """200 columns, 80% of them zeros, the label last."""
    values = []
    for _ in range(200):
        kind = r.random()
        if kind < 0.8:
            values.append("0")
        elif kind < 0.9:
            values.append(str(r.randrange(1, 256)))
        else:
            values.append("%.6f" % r.uniform(-10, 10))
    return ",".join(values + [str(r.randrange(2))]) + "\n"


def integers_line(r):
    """100 columns of small integers, the label first."""
    return ",".join([str(r.randrange(2))] + [str(r.randrange(100)) for _ in range(100)]) + "\n"


def wide_line(fields):
    """A line of `fields` values 0, 1 and 2: the label and its features."""
    return lambda r: ",".join(r.choice("012") for _ in range(fields)) + "\n"


# name, line maker, size, options, whether --precision=keep is timed too
SHAPES = [
    ("zeros: 200 columns, 80% zeros", zeros_line, 50_000_000, ["--label=last"], True),
    ("integers: 100 columns of 0-99", integers_line, 50_000_000, ["--label=first"], True),
    ("wide: 32,767 fields a line", wide_line(32_767), 20_000_000, ["--no-header"], False),
    ("wide: 32,768 fields a line", wide_line(32_768), 20_000_000, ["--no-header"], False),
    ("wide: 100,000 fields a line", wide_line(100_000), 20_000_000, ["--no-header"], False),
]


def write_windows_csv(csv_table, windows_table):
    """The CSV table as R's write.csv writes it on Windows, with a text
    column after the others: the row names first, quoted, under an empty
    name, the text quoted, and CR LF line ends. The quote that closes each
    line's text, right before its CR LF, falls on every byte of the search's
    windows."""
    if os.path.exists(windows_table):
        return
    notes = ["ok", "checked twice", "", "see the lab book", "n/a", "outlier?"]
    with open(csv_table) as table, open(windows_table + ".part", "w", newline="") as out:
        for number, line in enumerate(table):
            name, note = ('""', '"note"') if number == 0 else ('"%d"' % number, '"%s"' % notes[number % len(notes)])
            out.write(name + "," + line.rstrip("\n") + "," + note + "\r\n")
    os.replace(windows_table + ".part", windows_table)


CORES = "1"  # --cores


def pinned(command):
    return (["taskset", "-c", CORES] + command) if shutil.which("taskset") else command


def write_compressed(csv_table, tool, suffix):
    """The CSV table compressed by `tool` at its default level."""
    path = csv_table + suffix
    if not os.path.exists(path):
        with open(csv_table, "rb") as table, open(path + ".part", "wb") as out:
            subprocess.run([tool, "-c"], stdin=table, stdout=out, check=True)
        os.replace(path + ".part", path)
    return path


def reads_compressed(csv_program):
    """Whether the build reads gzip and zstd (--version's second line)."""
    shown = subprocess.run([csv_program, "--version"], capture_output=True, text=True).stdout
    return "gzip (" in shown and "zstd (" in shown


def compressed_programs(name, csv_program, csv, gz, zst):
    """The rows of --compressed for one build: (build, program, command
    maker, table), `table` the plain one, whose size the speed counts."""
    def piped(tool, compressed):
        return lambda out: pinned(["sh", "-c", f"{tool} -dc {compressed} | {csv_program} --label=last - {out}"])
    return [
        (name, "sparsify-csv on .csv.gz", lambda out, c=csv_program: pinned([c, "--label=last", gz, out]), csv),
        (name, "sparsify-csv on .csv.zst", lambda out, c=csv_program: pinned([c, "--label=last", zst, out]), csv),
        (name, "zcat | sparsify-csv -", piped("gzip", gz), csv),
        (name, "zstd -dc | sparsify-csv -", piped("zstd", zst), csv),
        (name, "zcat alone", lambda out: pinned(["sh", "-c", f"gzip -dc {gz} > {out}"]), csv),
        (name, "zstd -dc alone", lambda out: pinned(["sh", "-c", f"zstd -q -dc {zst} > {out}"]), csv),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", action="append", help="NAME=DIR, a build folder holding both programs")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--recipe-runs", type=int, default=2)
    parser.add_argument("--dir", default=os.path.join("build", "bench-data"))
    parser.add_argument("--scale", type=float, default=1.0, help="size of the table against the default")
    parser.add_argument("--cores", default="1", help="the cores to pin every program to, as taskset -c takes them")
    parser.add_argument("--compressed", action="store_true", help="also the table compressed with gzip and zstd")
    args = parser.parse_args()
    global CORES
    CORES = args.cores
    builds = [b.split("=", 1) for b in (args.build or ["default=build"])]
    os.makedirs(args.dir, exist_ok=True)
    blank = os.path.join(args.dir, "mixed.txt")
    csv = os.path.join(args.dir, "mixed.csv")
    generate(blank, mixed_line, int(SIZE * args.scale), None)
    write_csv(blank, csv)
    windows_csv = os.path.join(args.dir, "mixed-windows.csv")
    write_windows_csv(csv, windows_csv)
    if args.compressed:
        gz = write_compressed(csv, "gzip", ".gz")
        zst = write_compressed(csv, "zstd", ".zst")
    stem = os.path.join(args.dir, "csv_bench")
    memory = stem + ".mem"

    programs = []  # name, command maker (output file) -> command, input size
    for name, folder in builds:
        sparsify = os.path.join(folder, "sparsify")
        csv_program = os.path.join(folder, "sparsify-csv")
        programs += [
            (name, "sparsify", lambda out, s=sparsify: pinned([s, blank, out]), blank),
            (name, "sparsify-csv", lambda out, c=csv_program: pinned([c, "--label=last", csv, out]), csv),
            (name, "sparsify-csv --precision=keep", lambda out, c=csv_program: pinned([c, "--label=last", "--precision=keep", csv, out]), csv),
            (name, "sparsify-csv --zeros=keep", lambda out, c=csv_program: pinned([c, "--label=last", "--zeros=keep", csv, out]), csv),
            (name, "sparsify-csv, R's write.csv on Windows", lambda out, c=csv_program: pinned([c, "--skip=1,note", "--label=y", windows_csv, out]),
             windows_csv),
        ]
        if args.compressed and reads_compressed(csv_program):
            programs += compressed_programs(name, csv_program, csv, gz, zst)
    shapes = []  # name, table file, options
    for number, (name, make_line, size, options, keep) in enumerate(SHAPES):
        table = os.path.join(args.dir, "shape%d.csv" % number)
        generate(table, make_line, int(size * args.scale), None)
        shapes.append((name, table, options))
        if keep:
            shapes.append((name, table, options + ["--precision=keep"]))
    recipe_sparsify = os.path.join(builds[0][1], "sparsify")
    recipe = ("shell recipe", lambda out: ["sh", "-c", OLD_RECIPE.format(csv=csv, stem=stem, sparsify=recipe_sparsify)], csv)

    best = {}
    for run in range(args.runs):
        for build, program, command, table in programs:
            out = "%s.out" % stem
            key = (build, program)
            best[key] = min(best.get(key, (1e9, 0)), timed(command(out), memory))
            if program == "sparsify":
                shutil.move(out, stem + "." + build + ".sparsify")
            elif program == "sparsify-csv --zeros=keep":
                if not same_bytes(out, stem + "." + build + ".sparsify"):
                    sys.exit("%s: sparsify-csv --zeros=keep did not write sparsify's bytes" % build)
            elif program == "sparsify-csv":
                shutil.move(out, stem + "." + build + ".csv")
            elif "sparsify-csv on ." in program or "| sparsify-csv" in program:
                if not same_bytes(out, stem + "." + build + ".csv"):
                    sys.exit("%s: %s did not write the plain table's bytes" % (build, program))
            elif program.startswith("sparsify-csv, R's"):
                if not same_bytes(out, stem + "." + build + ".csv"):
                    sys.exit("%s: sparsify-csv did not write the same bytes for R's Windows table" % build)
        for name, folder in builds:
            for shape, table, options in shapes:
                key = (name, shape, " ".join(options))
                command = pinned([os.path.join(folder, "sparsify-csv")] + options + [table, stem + ".out"])
                best[key] = min(best.get(key, (1e9, 0)), timed(command, memory))
        if run < args.recipe_runs:
            best[("", recipe[0])] = min(best.get(("", recipe[0]), (1e9, 0)), timed(recipe[1](None), memory))

    recipe_same = same_bytes(stem + ".sparse", stem + "." + builds[0][0] + ".csv")
    size = {table: os.path.getsize(table) / 1e6 for table in (blank, csv, windows_csv)}
    recipe_speed = size[csv] / best[("", recipe[0])][0]
    print("| build | program | MB/s | vs sparsify | vs shell recipe | peak memory |" + (" vs the plain table |" if args.compressed else ""))
    print("|---|---|---|---|---|---|" + ("---|" if args.compressed else ""))
    for name, _ in builds:
        base = size[blank] / best[(name, "sparsify")][0]
        plain = size[csv] / best[(name, "sparsify-csv")][0]
        for build, program, _, table in programs:
            if build != name:
                continue
            seconds, kib = best[(build, program)]
            speed = size[table] / seconds
            versus_plain = (" %.2fx |" % (speed / plain)) if args.compressed else ""
            print("| %s | %s | %s | %.2fx | %.0fx | %.1f MiB |%s" % (name, program, speed_text(speed), speed / base,
                                                                    speed / recipe_speed, kib / 1024, versus_plain))
    seconds, kib = best[("", recipe[0])]
    print("| | shell recipe | %s | | 1x | %.1f MiB |" % (speed_text(recipe_speed), kib / 1024))
    print()
    print("MB/s is input megabytes per second (the CSV table is %.1f MB, as R writes it on Windows %.1f MB, the blank"
          " one %.1f MB), best of %d runs (the recipe %d), each program pinned to cores %s. The recipe %s sparsify-csv's"
          " bytes." % (size[csv], size[windows_csv], size[blank], args.runs, args.recipe_runs, CORES,
                       "wrote" if recipe_same else "did not write"))
    if args.compressed:
        print("The compressed rows count the plain table's megabytes; .csv.gz is %.1f MB (gzip's default level),"
              " .csv.zst %.1f MB (zstd's)." % (os.path.getsize(gz) / 1e6, os.path.getsize(zst) / 1e6))
    print()
    print("| build | table | options | MB/s | vs the first build | peak memory |")
    print("|---|---|---|---|---|---|")
    for name, _ in builds:
        for shape, table, options in shapes:
            key = (name, shape, " ".join(options))
            seconds, kib = best[key]
            first = best[(builds[0][0], shape, " ".join(options))][0]
            print("| %s | %s | %s | %s | %.2fx | %.1f MiB |" % (name, shape, " ".join(options), speed_text(os.path.getsize(table) / 1e6 / seconds),
                                                            first / seconds, kib / 1024))
    for path in os.listdir(args.dir):
        if path.startswith("csv_bench"):
            os.remove(os.path.join(args.dir, path))


if __name__ == "__main__":
    main()
