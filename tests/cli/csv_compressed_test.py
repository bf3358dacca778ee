#!/usr/bin/env python3
"""sparsify-csv on compressed tables, run as its users run it: each table
compressed with gzip, zstd, bzip2 and xz gives what the plain table gives
(standard output, standard error with its line numbers, exit status, the
files afterwards), from a file and from standard input, where the build
reads the format; a format that it cannot read fails with its message and
no output. Concatenated streams read whole; a damaged and a cut-off input
of each format fail as read failures, status 1 and no output file. The
tables cross the blocks in which the decompression thread hands its text
over (1 MiB, 256 bytes in the small-blocks build), lines and quoted line
breaks among them.

The plain table is the oracle: its own conversion is held to the reference
of the rules by csv_differential_test.py. The formats the build reads come
from --version; each other one must be refused.

    python3 csv_compressed_test.py path/to/sparsify-csv

gzip, bzip2 and xz data is made with Python's modules, zstd's with the zstd
tool (Debian package zstd); without it the zstd cases are left out and the
test is reported as skipped.
"""

import bz2
import gzip
import lzma
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

TIMEOUT = 120
FORMATS = ("gzip", "zstd", "bzip2", "xz")
LIBRARIES = {"gzip": "ISA-L or zlib (Debian: libisal-dev or zlib1g-dev)", "zstd": "libzstd (Debian: libzstd-dev)",
             "bzip2": "libbz2 (Debian: libbz2-dev)", "xz": "liblzma (Debian: liblzma-dev)"}
ZSTD = shutil.which("zstd")
OUTPUT = "out.svm"
NAME = "t"  # every input's name, plain or compressed, so that the messages agree


def compress(form, data):
    """`data` compressed as `form`'s own tool writes it, a check included."""
    if form == "gzip":
        return gzip.compress(data, mtime=0)
    if form == "bzip2":
        return bz2.compress(data)
    if form == "xz":
        return lzma.compress(data, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64)
    return subprocess.run([ZSTD, "-q", "-c", "--check"], input=data, capture_output=True, check=True).stdout


def big_table(seed, lines):
    """A table of many blocks: numbers, missing values, quoted fields, some
    of them holding line breaks and quotes, CR LF line ends here and there."""
    r = random.Random(seed)
    rows = ["y,a,b,c,d,e"]
    for n in range(lines):
        fields = [str(r.choice((-1, 0, 1)))]
        for _ in range(5):
            fields.append(r.choice(("0", "", "NA", "1.5", str(r.randint(-999, 99999)), f"{r.uniform(-1e4, 1e4):.7g}",
                                    f"\"{r.randint(0, 9)}\"", f"\"{r.randint(0, 9)}.25\"")))
        rows.append(",".join(fields) + ("\r" if n % 97 == 0 else ""))
    return ("\n".join(rows) + "\n").encode()


def quoted_breaks_table(seed, lines):
    """Categorical texts in quotes that hold line breaks, so that records
    go on over lines wherever the blocks end."""
    r = random.Random(seed)
    rows = ["label,x,colour"]
    for n in range(lines):
        colour = r.choice(("red", "\"dark\nblue\"", "\"a \"\"green\"\"\nshade\nof it\"", "yellow"))
        rows.append(f"{n % 3},{r.randint(0, 500) / 8},{colour}")
    return ("\n".join(rows) + "\n").encode()


# (name, options, plain table): what each format must give as the plain
# table does.
TABLES = [
    ("header and missing values", ["--label=last", "--skip=id"], b"id,length,width,ratio,grade\n\"a01\",5.1,3.5,0.25,1\n\"a02\",4.9,NA,0,-1\n"),
    ("byte order mark, CR LF", [], b"\xef\xbb\xbfy,a\r\n1,2\r\n0,\r\n"),
    ("Mac line ends", [], b"y,a\r1,2\r-1,3.5\r"),
    ("no line break at the end", ["--no-header"], b"1,2,3\n4,5,6"),
    ("empty", [], b""),
    ("a plain table that starts like bzip2", [], b"BZh9,x\n1,2\n"),
    ("a failing line", [], b"y,a\n1,2\n1,x\n1,3\n"),
    ("a failing line after many blocks", [], big_table(3, 60000) + b"1,2,3,4,5,oops\n"),
    # The output before it goes out while the thread still reads the input.
    ("a failing line early in a long table", [], b"y,a,b,c,d,e\n1,2,3,4,5,6\n1,2,x,4,5,6\n" + big_table(4, 60000).split(b"\n", 1)[1]),
    ("many blocks", [], big_table(1, 120000)),
    ("quoted line breaks over many blocks", ["--categorical=colour"], quoted_breaks_table(2, 90000)),
]


def run(program, folder, arguments, stdin=None):
    """(stdout, stderr, status, the folder's files afterwards)."""
    result = subprocess.run([program, *arguments], cwd=folder, input=stdin if stdin is not None else b"",
                            capture_output=True, timeout=TIMEOUT)
    files = {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}
    return result.stdout, result.stderr, result.returncode, files


def run_trickled(program, folder, arguments, data):
    """As `run` with `data` on standard input, its first bytes one at a time
    with pauses between, as a slow pipe gives them: the program cannot see
    the format's mark in one read."""
    proc = subprocess.Popen([program, *arguments], cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        for i in range(min(len(data), 6)):
            proc.stdin.write(data[i:i + 1])
            proc.stdin.flush()
            time.sleep(0.03)
        proc.stdin.write(data[6:])
        proc.stdin.close()
    except BrokenPipeError:
        pass
    out = proc.stdout.read()
    err = proc.stderr.read()
    proc.wait(timeout=TIMEOUT)
    return out, err, proc.returncode, {}


def in_folder(scratch, files):
    folder = tempfile.mkdtemp(dir=scratch)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return folder


def readable_formats(program):
    """The formats --version lists, after its first line, which stays as it was."""
    out = subprocess.run([program, "--version"], capture_output=True, timeout=TIMEOUT, check=True).stdout.decode()
    lines = out.splitlines()
    if len(lines) != 2 or not re.fullmatch(r"sparsify-csv \d+\.\d+\.\d+", lines[0]):
        raise SystemExit(f"--version printed {out!r}")
    if lines[1] == "reads: plain tables alone (built without a decompression library)":
        return set()
    found = re.fullmatch(r"reads: plain tables, and compressed: (.*)", lines[1])
    if not found:
        raise SystemExit(f"--version's second line is {lines[1]!r}")
    forms = {re.fullmatch(r"(\w+) \((ISA-L|zlib|libzstd|libbz2|liblzma)\)", entry).group(1) for entry in found.group(1).split(", ")}
    if not forms <= set(FORMATS):
        raise SystemExit(f"--version lists {forms}")
    return forms


def check_same(failures, what, expected, observed):
    if expected != observed:
        exp_out, exp_err, exp_status, exp_files = expected
        out, err, status, files = observed
        failures.append(f"{what}: status {status} (expected {exp_status}), stderr {err[:300]!r} (expected {exp_err[:300]!r}), "
                        f"stdout {'equal' if out == exp_out else f'{len(out)} bytes, expected {len(exp_out)}'}, "
                        f"files {sorted(files)} (expected {sorted(exp_files)})"
                        + ("" if files.get(OUTPUT) == exp_files.get(OUTPUT) else ", the output file differs"))


def as_plain(program, scratch, failures, form, label, options, plain, data, trickle=False):
    """The compressed `data` converts as the plain table does: to a file and
    to standard output, from a file and from standard input."""
    for to_file in (True, False):
        out_args = [OUTPUT] if to_file else []
        expected = run(program, in_folder(scratch, {NAME: plain}), [*options, NAME, *out_args])
        expected = (expected[0], expected[1], expected[2], {**expected[3], NAME: data})
        observed = run(program, in_folder(scratch, {NAME: data}), [*options, NAME, *out_args])
        check_same(failures, f"{form}, {label}, from a file{' to a file' if to_file else ''}", expected, observed)
    plain_in = run(program, in_folder(scratch, {}), [*options, "-"], stdin=plain)
    check_same(failures, f"{form}, {label}, from standard input", plain_in, run(program, in_folder(scratch, {}), [*options, "-"], stdin=data))
    if trickle:
        check_same(failures, f"{form}, {label}, from standard input a byte at a time", plain_in[:3] + ({},),
                   run_trickled(program, in_folder(scratch, {}), [*options, "-"], data))


def read_failure(program, scratch, failures, what, data, message):
    """A read failure: status 1, `message`, no output file; on standard
    output, whole lines of the plain table's output at most."""
    observed = run(program, in_folder(scratch, {NAME: data}), [NAME, OUTPUT])
    expected = (b"", f"sparsify-csv: {NAME}: {message}\n".encode(), 1, {NAME: data})
    check_same(failures, f"{what}, to a file", expected, observed)
    out, err, status, _ = run(program, in_folder(scratch, {}), ["-"], stdin=data)
    if (err, status) != (f"sparsify-csv: (standard input): {message}\n".encode(), 1) or (out and not out.endswith(b"\n")):
        failures.append(f"{what}, from standard input: status {status}, stderr {err!r}, stdout ends {out[-40:]!r}")


def check_readable(program, scratch, failures, form):
    for label, options, plain in TABLES:
        data = compress(form, plain)
        as_plain(program, scratch, failures, form, label, options, plain, data, trickle=label == "header and missing values")

    # Concatenated streams, as `cat a.gz b.gz`, pigz and zstd -T write them,
    # read whole; so does an empty stream among them.
    first, second = big_table(5, 30000), b"1,2,3,4,5,6\n" * 1000
    joined = compress(form, first) + compress(form, b"") + compress(form, second) + compress(form, b"-1,0,0,0,0,7\n")
    as_plain(program, scratch, failures, form, "concatenated streams", [], first + second + b"-1,0,0,0,0,7\n", joined)
    if form == "gzip":
        # gzip -d skips zeros after a member, as a tape's padding.
        as_plain(program, scratch, failures, form, "zeros after the last member", [], first, compress(form, first) + bytes(600))

    # A write that fails stops the run while the thread still
    # decompresses: it is stopped and joined, and the failure told.
    if os.path.exists("/dev/full"):
        folder = in_folder(scratch, {NAME: compress(form, big_table(6, 100000))})
        with open("/dev/full", "wb") as full:
            result = subprocess.run([program, NAME], cwd=folder, stdin=subprocess.DEVNULL, stdout=full,
                                    stderr=subprocess.PIPE, timeout=TIMEOUT)
        if (result.returncode, result.stderr) != (1, b"sparsify-csv: (standard output): cannot write\n"):
            failures.append(f"{form} into /dev/full: status {result.returncode}, stderr {result.stderr!r}")

    # Damaged data fails its check or does not decompress at all; the
    # garbage it gives first must not be taken for the table's failure.
    table = big_table(7, 20000)
    data = compress(form, table)
    damaged_message = f"cannot read: the {form} data is damaged: it does not decompress, or fails its check"
    cut_message = f"cannot read: the {form} data is cut off: the input ends inside it"
    for where in (len(data) // 3, len(data) // 2, len(data) - 6):
        broken = bytearray(data)
        broken[where] ^= 0x24
        read_failure(program, scratch, failures, f"{form} damaged at byte {where} of {len(data)}", bytes(broken), damaged_message)
    # Cut in the header, in the data, in the check at the end.
    for keep in (12, len(data) // 2, len(data) - 1, len(data) - 3):
        read_failure(program, scratch, failures, f"{form} cut after {keep} of {len(data)} bytes", data[:keep], cut_message)
    # A complete stream, then the start of another one cut short.
    read_failure(program, scratch, failures, f"{form} with a second stream cut off", data + compress(form, table)[:40], cut_message)


def check_unreadable(program, scratch, failures, form):
    """A format the build reads with no library: the message that says so
    and how to go on, status 1, no output, nothing read."""
    data = compress(form, TABLES[0][2])
    library = LIBRARIES[form]
    message = (f"the input is compressed with {form}, which this build of sparsify-csv cannot read; a build with {library} reads it, "
               f"or: {form} -dc {{}} | sparsify-csv [OPTIONS] - OUTPUT")
    observed = run(program, in_folder(scratch, {NAME: data}), [NAME, OUTPUT])
    check_same(failures, f"{form} unreadable, from a file", (b"", f"sparsify-csv: {NAME}: {message.format(NAME)}\n".encode(), 1, {NAME: data}), observed)
    observed = run(program, in_folder(scratch, {}), ["-"], stdin=data)
    shown = message.replace(" {}", "")
    check_same(failures, f"{form} unreadable, from standard input", (b"", f"sparsify-csv: (standard input): {shown}\n".encode(), 1, {}), observed)


def main():
    if len(sys.argv) != 2 or not os.path.isfile(sys.argv[1]):
        print("usage: csv_compressed_test.py path/to/sparsify-csv")
        return 2
    program = os.path.abspath(sys.argv[1])
    readable = readable_formats(program)
    failures, skipped = [], []
    with tempfile.TemporaryDirectory() as scratch:
        for form in FORMATS:
            if form == "zstd" and ZSTD is None:
                skipped.append("zstd data, for want of the zstd tool (Debian package zstd)")
                continue
            if form in readable:
                check_readable(program, scratch, failures, form)
            else:
                check_unreadable(program, scratch, failures, form)
    read = ", ".join(sorted(readable)) or "none"
    return verdict.finish("csv_compressed_test", f"{len(FORMATS)} formats, read: {read}", failures, shown=20, skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
