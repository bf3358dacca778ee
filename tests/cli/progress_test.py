#!/usr/bin/env python3
"""sparsify-csv's progress line as a user sees it: under a pseudo-terminal,
on a pipe, asked for and refused, after a failure and an interrupt, with
the output the same bytes in every case.

    python3 progress_test.py path/to/sparsify-csv
    python3 progress_test.py --wine WINE64 path/to/sparsify-csv.exe

The second runs the Windows build on pipes alone; without Wine (an empty
WINE64) it exits with 77, which CTest reports as skipped.

A run is made to last more than a second by feeding its input slowly (a
FIFO or a pipe written over about 1.6 s), or by reading its output slowly.
Nothing is timed: a case asks only whether the line was drawn, and what
the terminal shows at the end, replayed from the bytes the pseudo-terminal
received.
"""

import fcntl
import os
import pty
import random
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

FEED_SECONDS = 1.6
PIECES = 8


def make_table(rows, bad_last_line=False):
    rng = random.Random(31)
    lines = ["y,a,b,c"]
    for i in range(rows):
        lines.append(f"{i % 2},{rng.random():.4f},{rng.randint(0, 9)},{rng.random() * 100:.2f}")
    if bad_last_line:
        lines.append("1,x,2,3")
    return ("\n".join(lines) + "\n").encode()


def feed_slowly(opener, data, seconds=FEED_SECONDS):
    """Writes `data` in pieces over `seconds` to what `opener()` opens,
    then closes it."""
    def run():
        try:
            with opener() as f:
                step = -(-len(data) // PIECES)
                for at in range(0, len(data), step):
                    f.write(data[at:at + step])
                    f.flush()
                    time.sleep(seconds / PIECES)
        except BrokenPipeError:  # the program was interrupted
            pass
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


class Terminal:
    """The master side of a pseudo-terminal of `columns` columns, read on
    a thread of its own until the program closes its side."""

    def __init__(self, columns):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.columns = columns
        self.received = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # EIO: every slave side is closed
                break
            if not chunk:
                break
            with self.lock:
                self.received += chunk

    def started(self):
        """The program has its side: close ours, so that the reading ends
        with the program."""
        os.close(self.slave)

    def finish(self):
        self.reader.join(timeout=60)
        os.close(self.master)
        return self.received

    def drawn(self):
        with self.lock:
            return b"elapsed" in self.received


def screen(data, columns):
    """The rows that `data` leaves on a terminal of `columns` columns, and
    whether a row ran over its width (a line that '\\r' cannot draw over)."""
    rows, row, column, overflowed = [], [], 0, False
    for byte in data.decode(errors="replace"):
        if byte == "\r":
            column = 0
        elif byte == "\n":
            rows.append("".join(row))
            row, column = [], 0
        else:
            if column >= columns:
                overflowed = True
            while len(row) <= column:
                row.append(" ")
            row[column] = byte
            column += 1
    rows.append("".join(row))
    return [r.rstrip() for r in rows if r.strip()], overflowed


def drawings(data):
    """The lines drawn, each after its '\\r'."""
    pieces = [piece.strip() for piece in data.decode(errors="replace").split("\r")]
    return [piece for piece in pieces if piece and not piece.startswith("sparsify-csv: ")]


class Case:
    def __init__(self, program, folder):
        self.program, self.folder = program, folder
        self.failures = []

    def fail(self, what):
        self.failures.append(what)


def run_on_fifo(program, folder, data, arguments, stderr_to_terminal=None, columns=80, interrupt=False):
    """Runs the program on a FIFO fed slowly, standard error on a new
    pseudo-terminal of `columns` columns (or a pipe where
    `stderr_to_terminal` is False): (status, stdout, stderr bytes)."""
    fifo = os.path.join(folder, "table.fifo")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    terminal = Terminal(columns) if stderr_to_terminal else None
    # To be interrupted by Ctrl-C as typed, the program runs in a session
    # of its own with the terminal as its controlling one.
    process = subprocess.Popen([program, *arguments], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=terminal.slave if terminal else subprocess.PIPE, start_new_session=interrupt,
                               preexec_fn=(lambda: fcntl.ioctl(2, termios.TIOCSCTTY, 0)) if interrupt else None)
    if terminal:
        terminal.started()
    feeder = feed_slowly(lambda: open(fifo, "wb"), data)
    if interrupt:
        deadline = time.monotonic() + 30
        while not terminal.drawn() and time.monotonic() < deadline:
            time.sleep(0.02)
        # The terminal echoes "^C" after the line, and sends SIGINT.
        os.write(terminal.master, b"\x03")
    stdout, stderr = process.communicate(timeout=120)
    feeder.join(timeout=30)
    return process.returncode, stdout, terminal.finish() if terminal else stderr


def expected_output(program, folder, data, arguments=()):
    path = os.path.join(folder, "whole.csv")
    with open(path, "wb") as f:
        f.write(data)
    result = subprocess.run([program, "--no-progress", *arguments, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return result.stdout


def on_terminal(case, data, expected):
    """Under a terminal the line is drawn, fits the terminal's width, and
    is gone at the end; the output is the same bytes."""
    for columns in (80, 30):
        status, stdout, shown = run_on_fifo(case.program, case.folder, data, ["table.fifo", "out.svm"], True, columns)
        with open(os.path.join(case.folder, "out.svm"), "rb") as f:
            output = f.read()
        rows, overflowed = screen(shown, columns)
        lines = drawings(shown)
        if status != 0 or output != expected:
            case.fail(f"under a terminal of {columns} columns: status {status}, output {'same' if output == expected else 'differs'}")
        if (not lines or not all(re.match(r"[0-9.]+ k?M?B read, [0-9.]+ MB/s", line) for line in lines)
                or all(line.startswith("0 B") for line in lines)):
            case.fail(f"under a terminal of {columns} columns: no progress line was drawn: {shown!r}")
        # Room for the "^C" that the terminal echoes at Ctrl-C, and a column.
        if any(len(line) > columns - 3 for line in lines) or overflowed:
            case.fail(f"under a terminal of {columns} columns: a line as wide as the terminal: {lines}")
        if rows:
            case.fail(f"under a terminal of {columns} columns: the line was left on the screen: {rows}")


def refused_or_quiet(case, data, expected):
    """--no-progress under a terminal, and -q there, draw nothing; the last
    of --progress and --no-progress wins; -q yields to --progress."""
    for arguments, shown_wanted in ((["--no-progress"], False), (["-q"], False), (["--progress", "--no-progress"], False),
                                    (["--no-progress", "--progress"], True), (["-q", "--progress"], True)):
        status, stdout, shown = run_on_fifo(case.program, case.folder, data, [*arguments, "table.fifo", "-"], True)
        if status != 0 or stdout != expected:
            case.fail(f"{arguments} under a terminal: status {status}, output {'same' if stdout == expected else 'differs'}")
        if bool(drawings(shown)) != shown_wanted or (not shown_wanted and shown != b""):
            case.fail(f"{arguments} under a terminal: {'no line' if shown_wanted else 'a line'} was drawn: {shown!r}")
        if screen(shown, 80)[0]:
            case.fail(f"{arguments} under a terminal: the screen is left with {screen(shown, 80)[0]}")


def on_a_pipe(case, data, expected):
    """Standard error a pipe: nothing, unless --progress asks; then the same
    '\\r' updates, ending with the line blanked out."""
    status, stdout, stderr = run_on_fifo(case.program, case.folder, data, ["table.fifo", "-"], False)
    if (status, stderr) != (0, b"") or stdout != expected:
        case.fail(f"standard error a pipe: status {status}, stderr {stderr!r}, output {'same' if stdout == expected else 'differs'}")
    status, stdout, stderr = run_on_fifo(case.program, case.folder, data, ["--progress", "table.fifo", "-"], False)
    lines = drawings(stderr)
    if status != 0 or stdout != expected or not lines:
        case.fail(f"--progress on a pipe: status {status}, output {'same' if stdout == expected else 'differs'}, stderr {stderr!r}")
    if not stderr.startswith(b"\r") or not stderr.endswith(b"\r") or stderr.rstrip(b"\r").rsplit(b"\r", 1)[-1].strip(b" ") != b"":
        case.fail(f"--progress on a pipe: the line is not drawn with '\\r' and blanked at the end: {stderr[-200:]!r}")


def output_on_the_same_terminal(case, data, expected):
    """The output on the terminal too: no line drawn over it."""
    fifo = os.path.join(case.folder, "table.fifo")
    if os.path.exists(fifo):
        os.remove(fifo)
    os.mkfifo(fifo)
    terminal = Terminal(80)
    process = subprocess.Popen([case.program, "table.fifo"], cwd=case.folder, stdin=subprocess.DEVNULL, stdout=terminal.slave,
                               stderr=terminal.slave)
    terminal.started()
    feeder = feed_slowly(lambda: open(fifo, "wb"), data)
    process.wait(timeout=120)
    feeder.join(timeout=30)
    shown = terminal.finish()
    if process.returncode != 0 or b"elapsed" in shown or shown.replace(b"\r\n", b"\n") != expected:
        case.fail(f"the output on the same terminal: status {process.returncode}, the line drawn: {b'elapsed' in shown}")


def failure_on_a_clean_line(case, data):
    """A failure after the line was drawn: its message alone on the screen,
    from the line's start; no output file."""
    status, stdout, shown = run_on_fifo(case.program, case.folder, data, ["table.fifo", "failed.svm"], True)
    rows, _ = screen(shown, 80)
    if status != 1 or not drawings(shown):
        case.fail(f"a failure under a terminal: status {status}, drawn {bool(drawings(shown))}")
    if len(rows) != 1 or not rows[0].startswith("sparsify-csv: table.fifo:") or "is not a number" not in rows[0]:
        case.fail(f"a failure under a terminal: the screen shows {rows}")
    if os.path.exists(os.path.join(case.folder, "failed.svm")):
        case.fail("a failure under a terminal: an output file was left")


def interrupted(case, data):
    """Ctrl-C typed while the line is drawn: the line is erased, and the
    "^C" echoed after it, the run ends by the signal, and no file is left."""
    status, stdout, shown = run_on_fifo(case.program, case.folder, data, ["table.fifo", "cut.svm"], True, interrupt=True)
    rows, _ = screen(shown, 80)
    if status != -signal.SIGINT or rows:
        case.fail(f"interrupted under a terminal: status {status}, the screen shows {rows}")
    if any(name.startswith((".cut.svm", "cut.svm")) for name in os.listdir(case.folder)):
        case.fail(f"interrupted under a terminal: files left: {os.listdir(case.folder)}")


def known_size(case, data, expected):
    """Standard input from a regular file: its share and the time left, on a
    run made long by an output read slowly; and standard input from a pipe,
    fed slowly: its bytes without a share."""
    path = os.path.join(case.folder, "whole.csv")
    output_fifo = os.path.join(case.folder, "out.fifo")
    os.mkfifo(output_fifo)
    received = []

    def read_slowly():
        with open(output_fifo, "rb") as f:
            while chunk := f.read(256 * 1024):
                received.append(chunk)
                time.sleep(0.1)

    reader = threading.Thread(target=read_slowly)
    reader.start()
    terminal = Terminal(80)
    with open(path, "rb") as table:
        process = subprocess.Popen([case.program, "-", "out.fifo"], cwd=case.folder, stdin=table, stdout=subprocess.PIPE,
                                   stderr=terminal.slave)
    terminal.started()
    process.wait(timeout=120)
    reader.join(timeout=60)
    shown = terminal.finish()
    lines = drawings(shown)
    if process.returncode != 0 or b"".join(received) != expected:
        case.fail(f"standard input from a file: status {process.returncode}")
    if not lines or not all(f" of {len(data) / 1e6:.1f} MB (" in line and "%), " in line and " left" in line for line in lines):
        case.fail(f"standard input from a file: no share and time left: {lines}")
    if screen(shown, 80)[0]:
        case.fail(f"standard input from a file: the screen is left with {screen(shown, 80)[0]}")

    terminal = Terminal(80)
    process = subprocess.Popen([case.program, "-", "piped.svm"], cwd=case.folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=terminal.slave)
    terminal.started()
    feeder = feed_slowly(lambda: process.stdin, data)
    feeder.join(timeout=60)
    process.wait(timeout=120)
    shown = terminal.finish()
    lines = drawings(shown)
    with open(os.path.join(case.folder, "piped.svm"), "rb") as f:
        output = f.read()
    if process.returncode != 0 or output != expected:
        case.fail(f"standard input from a pipe: status {process.returncode}")
    if not lines or not all(" read, " in line and "%" not in line for line in lines):
        case.fail(f"standard input from a pipe: {lines}")


def through_wine(wine, program):
    """The Windows build, under Wine: standard input a pipe fed slowly, and
    standard error a pipe, the line shown only where --progress asks; the
    counting stream buffer of that build, and its output, the same bytes."""
    data = make_table(150000)
    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-csv-progress-") as folder:
        path = os.path.join(folder, "whole.csv")
        with open(path, "wb") as f:
            f.write(data)
        whole = subprocess.run([wine, program, "--no-progress", "whole.csv", "whole.svm"], cwd=folder, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=120)
        with open(os.path.join(folder, "whole.svm"), "rb") as f:
            expected = f.read()
        if whole.returncode != 0 or whole.stderr != b"":
            failures.append(verdict.failed("the whole table under Wine", whole))
        for arguments, shown_wanted in (([], False), (["--progress"], True)):
            process = subprocess.Popen([wine, program, *arguments, "-", "out.svm"], cwd=folder, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            # Longer than elsewhere: Wine may take a second to start.
            feeder = feed_slowly(lambda: process.stdin, data, seconds=3.2)
            stderr = process.stderr.read()
            feeder.join(timeout=60)
            process.wait(timeout=120)
            process.stderr.close()
            with open(os.path.join(folder, "out.svm"), "rb") as f:
                output = f.read()
            lines = drawings(stderr)
            if process.returncode != 0 or output != expected:
                failures.append(f"{arguments} under Wine: status {process.returncode}, output {'same' if output == expected else 'differs'}")
            if shown_wanted != bool(lines) or (not shown_wanted and stderr != b""):
                failures.append(f"{arguments} under Wine: {'no line' if shown_wanted else 'a line'} was drawn: {stderr[-300:]!r}")
            # The bytes counted: what the line shows grows from nothing.
            if shown_wanted and (not all(re.match(r"[0-9.]+ k?M?B read, [0-9.]+ MB/s, 0:0[0-9] elapsed$", line) for line in lines)
                                 or all(line.startswith("0 B") for line in lines)):
                failures.append(f"{arguments} under Wine: {lines}")
            if shown_wanted and (not stderr.endswith(b"\r") or stderr.rstrip(b"\r").rsplit(b"\r", 1)[-1].strip(b" ") != b""):
                failures.append(f"{arguments} under Wine: the line is not blanked at the end: {stderr[-200:]!r}")
    return verdict.finish("progress_test", "the progress line of the Windows build on pipes", failures)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--wine":
        if not sys.argv[2]:
            print("progress_test: no Wine -> SKIPPED")
            return verdict.SKIPPED
        return through_wine(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 2:
        print("usage: progress_test.py [--wine WINE64] path/to/sparsify-csv")
        return 2
    program = os.path.abspath(sys.argv[1])
    data = make_table(150000)
    failing = make_table(150000, bad_last_line=True)
    failures = []
    parts = [
        lambda case, expected: on_terminal(case, data, expected),
        lambda case, expected: refused_or_quiet(case, data, expected),
        lambda case, expected: on_a_pipe(case, data, expected),
        lambda case, expected: output_on_the_same_terminal(case, data, expected),
        lambda case, expected: failure_on_a_clean_line(case, failing),
        lambda case, expected: interrupted(case, data),
        lambda case, expected: known_size(case, data, expected),
    ]
    for part in parts:
        with tempfile.TemporaryDirectory(prefix="sparsify-csv-progress-") as folder:
            case = Case(program, folder)
            expected = expected_output(program, folder, data)
            part(case, expected)
            failures += case.failures
    return verdict.finish("progress_test", f"{len(parts)} ways the progress line is shown or not", failures)


if __name__ == "__main__":
    sys.exit(main())
