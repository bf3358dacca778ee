#!/usr/bin/env python3
"""Runs the sparsify binary the way its users do and checks what they see.

Each case gets a fresh temporary folder as its working directory and checks the
exact standard output, an empty standard error, the exit status, and every
file in that folder afterwards (new, replaced, or left alone byte for byte).
Cases that need Linux (FIFO, /dev/full, /proc, pseudo-terminals) are kept in
their own classes so they can be skipped on other platforms.

    python3 cli_test.py path/to/sparsify [unittest options, e.g. -v or -k fifo]
"""

import contextlib
import errno
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass, field

LINUX = sys.platform.startswith("linux")
if LINUX:
    import fcntl
    import termios
try:
    import resource
except ImportError:  # Windows
    resource = None

PROGRAM = None  # set from the command line
TIMEOUT = 10  # seconds; only there to turn a hang into a failure

# --- What the program prints and writes --------------------------------------
# Every text the program writes uses "\n" here; native() turns it into the
# line break of the platform under test, on standard output and in files.
NEWLINE = "\n"

USAGE = "Usage: sparsify inputfilename (outputfilename)\n"
SUCCESS = "Success!\n"
NOT_DISTINCT = "Filenames must be distinct.\n"
OPEN_INPUT_FAILED = "Failed to open input file."
OPEN_OUTPUT_FAILED = "Failed to open output file."
WRITE_FAILED = "Failed to write output file."
READ_FAILED = "Failed to read input file."
NO_MEMORY = "Problem with memory allocation.\n"
FAILURE = 255

DENSE_DATA = "1 0 0.25 7\n-1 3.14159265 0\n\nx 1\n1 2"
SPARSE_DATA = "1 1:0 2:0.25 3:7\n-1 1:3.14159 2:0\n\n\n1 1:2\n"
ROW = "1 2\n"
SPARSE_ROW = "1 1:2\n"
OLD_OUTPUT = "an older and much longer output that must not survive\n" * 3

# On a terminal the line discipline turns "\n" into "\r\n".
TERMINAL_SUCCESS = b"Success!\r\n"
PROMPT = b"Press any key to continue . . ."


def native(text):
    return text.replace("\n", NEWLINE).encode()


# --- Running the program -----------------------------------------------------

def command(args, program=None):
    """The command line that runs the program with `args`; the one place to
    change to run it through another loader."""
    return [program or PROGRAM, *args]


def take_terminal():
    """Makes the child's terminal its controlling terminal, so that Ctrl-C
    would raise SIGINT unless the program turns that off."""
    for fd in (0, 1, 2):
        if os.isatty(fd):
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
            return


def limit_memory(size):
    """A preexec_fn that caps the child's address space at `size` bytes."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return limit


def limit_file_size(size, ignore_signal=True):
    """A preexec_fn that caps the size of the files the child writes at `size`
    bytes. With SIGXFSZ ignored a write past it fails (EFBIG), whatever the
    program does; otherwise the signal keeps its default action, as under a
    shell's `ulimit -f` (subprocess restores it in the child, though Python
    itself ignores it)."""
    def limit():
        if ignore_signal:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def spawn(args, cwd, stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
          program=None, on_terminal=False, memory=None, file_size=None, ulimit_f=None):
    before = (take_terminal if on_terminal else limit_memory(memory) if memory
              else limit_file_size(file_size) if file_size
              else limit_file_size(ulimit_f, ignore_signal=False) if ulimit_f else None)
    return subprocess.Popen(
        command(args, program), cwd=cwd, stdin=stdin, stdout=stdout, stderr=stderr,
        start_new_session=on_terminal, preexec_fn=before)


KEEP_OPEN = object()  # stdin: a pipe whose writing end stays open throughout


def run(args, cwd, stdin=b"", program=None, memory=None, file_size=None, ulimit_f=None):
    """Runs the program to its end; returns (stdout, stderr, exit status).
    `stdin` is bytes to feed (then end of file) or KEEP_OPEN; `memory`, if
    given, caps the program's address space, `file_size` the size of the
    files it writes, with SIGXFSZ ignored, and `ulimit_f` the same with the
    signal left at its default."""
    held = None
    limits = dict(memory=memory, file_size=file_size, ulimit_f=ulimit_f)
    if stdin is KEEP_OPEN:
        read_end, held = os.pipe()
        proc = spawn(args, cwd, stdin=read_end, program=program, **limits)
        os.close(read_end)
        stdin = None
    else:
        proc = spawn(args, cwd, stdin=subprocess.PIPE, program=program, **limits)
    try:
        out, err = proc.communicate(stdin, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError(f"{command(args, program)} still running after {TIMEOUT} s")
    finally:
        if held is not None:
            os.close(held)
    return out, err, proc.returncode


# --- Folder contents ---------------------------------------------------------

DIR = "<directory>"
FIFO = "<fifo>"


@dataclass(frozen=True)
class Symlink:
    target: str


@dataclass(frozen=True)
class HardLink:
    target: str


CWD = "@CWD@"  # in an argument: the absolute path of the case's folder


def populate(root, files):
    for name, what in files.items():
        path = os.path.join(root, name)
        if what == DIR:
            os.mkdir(path)
        elif what == FIFO:
            os.mkfifo(path)
        elif isinstance(what, Symlink):
            os.symlink(what.target, path)
        elif isinstance(what, HardLink):
            os.link(os.path.join(root, what.target), path)
        else:
            with open(path, "wb") as f:
                f.write(what.encode())


def snapshot(root):
    """Every entry below `root`: file contents as bytes, links as Symlink,
    and markers for folders and FIFOs."""
    tree = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root).replace(os.sep, "/")
            if os.path.islink(path):
                tree[key] = Symlink(os.readlink(path))
            elif os.path.isdir(path):
                tree[key] = DIR
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    tree[key] = f.read()
            else:
                tree[key] = FIFO
    return tree


# --- The cases ---------------------------------------------------------------

@dataclass(frozen=True)
class Case:
    name: str
    args: tuple
    stdout: str
    status: int = 0
    files: dict = field(default_factory=dict)   # the folder before the run
    writes: dict = field(default_factory=dict)  # files the program creates or replaces
    stdin: object = b""                         # see run()


DATA = {"data.txt": DENSE_DATA}

CASES = [
    # Wrong argument counts
    Case("no_arguments", (), USAGE, files=DATA),
    Case("three_arguments", ("data.txt", "out.txt", "extra"), USAGE, files=DATA),
    Case("four_arguments", ("data.txt", "out.txt", "x", "y"), USAGE, files=DATA),

    # Success
    Case("one_argument_appends_f", ("data.txt",), SUCCESS, files=DATA,
         writes={"data.txtf": SPARSE_DATA}),
    Case("one_argument_replaces_existing_output", ("data.txt",), SUCCESS,
         files={"data.txt": ROW, "data.txtf": OLD_OUTPUT}, writes={"data.txtf": SPARSE_ROW}),
    Case("two_arguments_replace_existing_output", ("data.txt", "out.txt"), SUCCESS,
         files={"data.txt": ROW, "out.txt": OLD_OUTPUT}, writes={"out.txt": SPARSE_ROW}),
    Case("output_in_subfolder", ("data.txt", "sub/out.txt"), SUCCESS,
         files={**DATA, "sub": DIR}, writes={"sub/out.txt": SPARSE_DATA}),
    Case("absolute_input_path", (CWD + "/data.txt",), SUCCESS, files=DATA,
         writes={"data.txtf": SPARSE_DATA}),
    Case("empty_input", ("empty",), SUCCESS, files={"empty": ""}, writes={"emptyf": ""}),
    Case("crlf_input", ("crlf.txt",), SUCCESS, files={"crlf.txt": "1 2\r\n"},
         writes={"crlf.txtf": SPARSE_ROW}),
    Case("name_with_spaces", ("my data.txt",), SUCCESS, files={"my data.txt": ROW},
         writes={"my data.txtf": SPARSE_ROW}),
    Case("name_with_shell_characters", ("a;b$(x)'q&`!#%.txt",), SUCCESS,
         files={"a;b$(x)'q&`!#%.txt": ROW}, writes={"a;b$(x)'q&`!#%.txtf": SPARSE_ROW}),
    Case("names_starting_with_dash", ("-x.txt", "-o"), SUCCESS, files={"-x.txt": ROW},
         writes={"-o": SPARSE_ROW}),
    Case("dash_alone_is_a_name", ("-",), SUCCESS, files={"-": ROW}, writes={"-f": SPARSE_ROW}),

    # The output would be the input
    Case("same_name_twice", ("data.txt", "data.txt"), NOT_DISTINCT, FAILURE, files=DATA),
    Case("same_missing_name_twice", ("nothing", "nothing"), NOT_DISTINCT, FAILURE),
    Case("output_dot_slash_input", ("data.txt", "./data.txt"), NOT_DISTINCT, FAILURE, files=DATA),
    Case("output_absolute_input", ("data.txt", CWD + "/data.txt"), NOT_DISTINCT, FAILURE,
         files=DATA),
    Case("output_via_parent_folder", ("data.txt", "sub/../data.txt"), NOT_DISTINCT, FAILURE,
         files={**DATA, "sub": DIR}),
    Case("output_symlink_to_input", ("data.txt", "link.txt"), NOT_DISTINCT, FAILURE,
         files={**DATA, "link.txt": Symlink("data.txt")}),
    Case("input_symlink_to_output", ("link.txt", "data.txt"), NOT_DISTINCT, FAILURE,
         files={**DATA, "link.txt": Symlink("data.txt")}),
    Case("output_hard_link_to_input", ("data.txt", "hard.txt"), NOT_DISTINCT, FAILURE,
         files={**DATA, "hard.txt": HardLink("data.txt")}),
    Case("derived_output_symlink_to_input", ("data.txt",), NOT_DISTINCT, FAILURE,
         files={**DATA, "data.txtf": Symlink("data.txt")}),

    # No input to read
    Case("missing_input", ("missing.txt",), OPEN_INPUT_FAILED, FAILURE),
    Case("missing_input_keeps_output", ("missing.txt", "out.txt"), OPEN_INPUT_FAILED, FAILURE,
         files={"out.txt": OLD_OUTPUT}),
    Case("empty_input_name", ("", "out.txt"), OPEN_INPUT_FAILED, FAILURE, files=DATA),
    Case("directory_input", ("dir",), OPEN_INPUT_FAILED, FAILURE, files={"dir": DIR}),
    Case("directory_input_keeps_output", ("dir", "out.txt"), OPEN_INPUT_FAILED, FAILURE,
         files={"dir": DIR, "out.txt": OLD_OUTPUT}),

    # No output to write
    Case("output_folder_missing", ("data.txt", "nodir/out.txt"), OPEN_OUTPUT_FAILED, FAILURE,
         files=DATA),
    Case("empty_output_name", ("data.txt", ""), OPEN_OUTPUT_FAILED, FAILURE, files=DATA),
    Case("output_is_directory", ("data.txt", "dir"), OPEN_OUTPUT_FAILED, FAILURE,
         files={**DATA, "dir": DIR}),
    Case("derived_output_is_directory", ("data.txt",), OPEN_OUTPUT_FAILED, FAILURE,
         files={**DATA, "data.txtf": DIR}),
]

LINUX_CASES = [
    Case("output_device_full", ("data.txt", "/dev/full"), WRITE_FAILED, FAILURE, files=DATA),
    # Opening works; reading at offset 0 fails with EIO. The output was opened
    # before the read, so it exists, but holds nothing.
    Case("input_unreadable", ("/proc/self/mem", "out.txt"), READ_FAILED, FAILURE,
         writes={"out.txt": ""}),
    # Characters that Windows does not allow in names.
    Case("name_with_quote_backslash_and_wildcards", ('say "hi"\\|*?<>.txt',), SUCCESS,
         files={'say "hi"\\|*?<>.txt': ROW}, writes={'say "hi"\\|*?<>.txtf': SPARSE_ROW}),
    # On Windows the program pauses whatever its input is.
    Case("no_wait_with_stdin_an_open_pipe", ("data.txt",), SUCCESS, files=DATA,
         writes={"data.txtf": SPARSE_DATA}, stdin=KEEP_OPEN),
    Case("no_wait_after_failure_with_stdin_an_open_pipe", ("missing.txt",), OPEN_INPUT_FAILED,
         FAILURE, stdin=KEEP_OPEN),
]


class FolderTest(unittest.TestCase):
    def setUp(self):
        self.cwd = tempfile.mkdtemp(prefix="sparsify-cli-")
        self.addCleanup(shutil.rmtree, self.cwd)

    def check(self, case, program=None):
        populate(self.cwd, case.files)
        before = snapshot(self.cwd)
        args = [arg.replace(CWD, self.cwd) for arg in case.args]
        observed = run(args, self.cwd, case.stdin, program)
        self.assertEqual(observed, (native(case.stdout), b"", case.status),
                         "(stdout, stderr, exit status)")
        expected = {**before, **{name: native(text) for name, text in case.writes.items()}}
        self.assertEqual(snapshot(self.cwd), expected, "folder contents afterwards")


def add_cases(cls, cases):
    for case in cases:
        assert not hasattr(cls, "test_" + case.name), case.name
        setattr(cls, "test_" + case.name, lambda self, case=case: self.check(case))


class CommandLineTest(FolderTest):
    def test_usage_names_sparsify_whatever_the_binary_is_called(self):
        folder = tempfile.mkdtemp(prefix="sparsify-bin-")
        self.addCleanup(shutil.rmtree, folder)
        renamed = os.path.join(folder, "renamed-tool" + os.path.splitext(PROGRAM)[1])
        shutil.copy2(PROGRAM, renamed)
        self.check(Case("renamed", (), USAGE, files=DATA), program=renamed)


add_cases(CommandLineTest, CASES)


@unittest.skipUnless(LINUX, "needs Linux devices, /proc and FIFOs")
class LinuxFilesTest(FolderTest):
    def test_fifo_input_is_converted_while_still_open(self):
        populate(self.cwd, {"pipe": FIFO})
        output = os.path.join(self.cwd, "pipef")
        proc = spawn(["pipe"], self.cwd, stdin=subprocess.DEVNULL)
        try:
            writer = open_fifo_writer(os.path.join(self.cwd, "pipe"))
            with os.fdopen(writer, "wb", buffering=0) as fifo:
                fifo.write(b"1 2\n")
                self.wait_for_content(output, b"1 1:2\n")
                fifo.write(b"3 4\n")
                self.wait_for_content(output, b"1 1:2\n3 1:4\n")
            observed = proc.communicate(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual((*observed, proc.returncode), (native(SUCCESS), b"", 0))
        self.assertEqual(snapshot(self.cwd), {"pipe": FIFO, "pipef": b"1 1:2\n3 1:4\n"})

    def wait_for_content(self, path, expected):
        content = None
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path, "rb") as f:
                    content = f.read()
                if content == expected:
                    return
            time.sleep(0.01)
        self.fail(f"{path} holds {content!r}, not {expected!r}, while the FIFO is open")


@unittest.skipUnless(LINUX, "needs setrlimit")
class MemoryTest(FolderTest):
    LIMIT = 32 << 20  # bytes of address space; the program runs in a few MB

    def test_allocation_failure_is_a_message(self):
        """A number too long to hold within the limit: one message, -1, and
        an output of whole lines, as after a failed write. A line of many
        numbers before it gives output that the conversion hands over in
        parts, so that a part may end inside a line."""
        populate(self.cwd, {"small.txt": ROW})
        if run(["small.txt"], self.cwd, memory=self.LIMIT) != (native(SUCCESS), b"", 0):
            self.skipTest(f"the program does not run within {self.LIMIT} bytes of address space"
                          " (a sanitizer's shadow memory needs more)")
        long_line = b"1 " + b"2 " * 300_000
        converted = b"1 1:2\n1" + b"".join(b" %d:2" % i for i in range(1, 300_001)) + b"\n"
        with open(os.path.join(self.cwd, "data.txt"), "wb") as f:
            f.write(b"1 2\n" + long_line + b"\n5 " + b"1" * (2 * self.LIMIT) + b"\n7 8\n")
        observed = run(["data.txt", "out.txt"], self.cwd, memory=self.LIMIT)
        self.assertEqual(observed, (native(NO_MEMORY), b"", FAILURE), "(stdout, stderr, exit status)")
        with open(os.path.join(self.cwd, "out.txt"), "rb") as f:
            output = f.read()
        self.assertTrue(converted.startswith(output) and output[-1:] in (b"", b"\n"),
                        f"not whole converted lines: {len(output)} bytes ending {output[-40:]!r}")
        self.assertEqual(sorted(os.listdir(self.cwd)), ["data.txt", "out.txt", "small.txt", "small.txtf"])

    def test_words_where_the_reading_stops_are_not_held(self):
        """A word twice the memory limit long, of number bytes where the
        reading fails at once ("+-+-...") or after a few numbers: the line
        stops there, and the rest of the word is skipped as it streams,
        not held."""
        populate(self.cwd, {"small.txt": ROW})
        if run(["small.txt"], self.cwd, memory=self.LIMIT) != (native(SUCCESS), b"", 0):
            self.skipTest(f"the program does not run within {self.LIMIT} bytes of address space"
                          " (a sanitizer's shadow memory needs more)")
        for word, converted in [(b"+-", "1 1:2"), (b"3-4e+-", "1 1:2 2:3")]:
            with self.subTest(word=word):
                with open(os.path.join(self.cwd, "data.txt"), "wb") as f:
                    f.write(b"1 2 " + word + b"+-" * self.LIMIT + b" 5\n7 8\n")
                observed = run(["data.txt", "out.txt"], self.cwd, memory=self.LIMIT)
                self.assertEqual(observed, (native(SUCCESS), b"", 0), "(stdout, stderr, exit status)")
                with open(os.path.join(self.cwd, "out.txt"), "rb") as f:
                    self.assertEqual(f.read(), native(converted + "\n7 1:8\n"))


@unittest.skipUnless(LINUX, "needs setrlimit, and mount for a small file system")
class DiskFullTest(FolderTest):
    """The output's disk fills part way: one message, -1, and an output that
    ends at a line break, holding the first lines of the whole conversion.
    The disk is a small tmpfs where the test may mount one, and a file size
    limit (RLIMIT_FSIZE, its signal ignored) in any case: the system then
    takes the write that reaches the limit in part and fails the next one,
    as a full disk does."""

    SIZE = 4 << 20  # bytes the output may take

    def tables(self):
        rows = 600_000
        short = b"1 2 3\n" * rows  # several times the room
        long_line = b"1 " + b"7 " * 150_000 + b"\n"  # more than a block, read and converted
        random_values = [b"0", b"0.25", b"-3.141593", b"17", b"1e-05", b"255"]
        dense = b"".join(b" ".join(random_values[(i * 7 + j * 3) % 6] for j in range(31)) + b"\n"
                         for i in range(60_000))
        return {"short lines": short, "long lines": long_line * 8, "dense table": dense}

    def disks(self):
        """(name, folder, limit) for each way to fill a disk here."""
        disks = [("file size limit", self.cwd, self.SIZE)]
        small = tempfile.mkdtemp(prefix="sparsify-disk-")
        self.addCleanup(os.rmdir, small)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.SIZE}", "tmpfs", small],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if mounted:
            self.addCleanup(subprocess.run, ["umount", small], check=True)
            disks.append(("small tmpfs", small, None))
        return disks

    def test_output_ends_at_a_line_break(self):
        disks = self.disks()
        for table, text in self.tables().items():
            source = os.path.join(self.cwd, "data.txt")
            with open(source, "wb") as f:
                f.write(text)
            whole = os.path.join(self.cwd, "whole.txt")
            self.assertEqual(run(["data.txt", whole], self.cwd)[2], 0)
            with open(whole, "rb") as f:
                converted = f.read()
            self.assertGreater(len(converted), self.SIZE)
            for disk, folder, limit in disks:
                with self.subTest(table=table, disk=disk):
                    target = os.path.join(folder, "out.txt")
                    observed = run(["data.txt", target], self.cwd, file_size=limit)
                    self.assertEqual(observed, (native(WRITE_FAILED), b"", FAILURE))
                    with open(target, "rb") as f:
                        output = f.read()
                    os.remove(target)
                    self.assertTrue(output.endswith(b"\n") and converted.startswith(output),
                                    f"not whole converted lines: {len(output)} bytes ending {output[-20:]!r}")
                    if table != "long lines":
                        self.assertGreater(len(output), self.SIZE // 2)


@unittest.skipUnless(resource and hasattr(signal, "SIGXFSZ"), "needs setrlimit and SIGXFSZ")
class FileSizeLimitTest(FolderTest):
    """Under a file-size limit, as a shell's `ulimit -f` sets it, the write
    that would pass it raises SIGXFSZ, which would end the program in the
    middle of a line. The program ignores the signal: the write fails, and
    the run ends as on a full disk, with the output cut back to its last
    whole line."""

    LIMIT = (1 << 20) + 12345  # bytes; falls inside a line

    def tables(self):
        """(name, input, how many output lines are kept where that is known
        exactly)."""
        short = b"".join(b"%d %d.5 -%d 1e-0%d 0 %d\n" % (i % 3 - 1, i, i % 1000, i % 9, i * 7 % 13)
                         for i in range(100_000))
        # The limit falls inside a line whose converted text is longer than
        # the output block (256 KiB): its pieces that went out are cut off
        # again, and the lines before it are all kept.
        before = b"".join(b"1 %d 2.5\n" % i for i in range(60_000))
        long_line = b"-1 " + b" ".join(b"%d" % (i % 97) for i in range(100_000)) + b"\n"
        return [("short lines", short, None),
                ("a line longer than a block", before + long_line + short, 60_000)]

    def test_output_ends_at_a_line_break(self):
        for table, text, kept in self.tables():
            with self.subTest(table=table):
                with open(os.path.join(self.cwd, "data.txt"), "wb") as f:
                    f.write(text)
                self.assertEqual(run(["data.txt", "whole.txt"], self.cwd)[2], 0)
                with open(os.path.join(self.cwd, "whole.txt"), "rb") as f:
                    whole = f.read().split(b"\n")
                if kept is not None:  # the limit falls inside the long line
                    start = sum(len(line) + 1 for line in whole[:kept])
                    self.assertLess(start, self.LIMIT)
                    self.assertGreater(start + len(whole[kept]), self.LIMIT)
                    self.assertGreater(len(whole[kept]), 256 << 10)

                observed = run(["data.txt", "out.txt"], self.cwd, ulimit_f=self.LIMIT)
                self.assertEqual(observed, (native(WRITE_FAILED), b"", FAILURE),
                                 "(stdout, stderr, exit status)")
                self.assertEqual(sorted(os.listdir(self.cwd)), ["data.txt", "out.txt", "whole.txt"])
                with open(os.path.join(self.cwd, "out.txt"), "rb") as f:
                    output = f.read()
                self.assertLessEqual(len(output), self.LIMIT)
                self.assertTrue(output.endswith(b"\n"),
                                f"not whole lines: {len(output)} bytes ending {output[-40:]!r}")
                lines = output.split(b"\n")[:-1]
                differing = next((i for i, line in enumerate(lines)
                                  if i >= len(whole) or line != whole[i]), None)
                self.assertIsNone(differing, "this output line differs from the full conversion's")
                if kept is None:
                    self.assertGreater(len(output), self.LIMIT // 2)
                else:
                    self.assertEqual(len(lines), kept)
                os.remove(os.path.join(self.cwd, "out.txt"))


def open_fifo_writer(path):
    """Opens the FIFO for writing once the program has opened it for reading;
    without a reader a blocking open would hang the test."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise
            time.sleep(0.01)
        else:
            os.set_blocking(fd, True)
            return fd


add_cases(LinuxFilesTest, LINUX_CASES)


@unittest.skipUnless(LINUX, "needs a pseudo-terminal")
class TerminalTest(FolderTest):
    """The program runs on a pseudo-terminal, as from an interactive shell."""

    def setUp(self):
        super().setUp()
        populate(self.cwd, {"data.txt": ROW})

    @contextlib.contextmanager
    def on_terminal(self, args, stdin=None, stdout=None):
        """Starts the program on a fresh terminal (stdin and stdout unless
        given otherwise, and always stderr); ends it when the block ends."""
        self.master, slave = os.openpty()
        try:
            self.terminal = slave
            self.mode = termios.tcgetattr(slave)
            proc = spawn(args, self.cwd, stdin=slave if stdin is None else stdin,
                         stdout=slave if stdout is None else stdout, stderr=slave,
                         on_terminal=True)
            try:
                yield proc
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.communicate()
        finally:
            os.close(slave)
            os.close(self.master)

    def screen(self, until=lambda shown: False, timeout=TIMEOUT):
        """What the terminal shows next: read until `until` holds or nothing
        more arrives within `timeout`."""
        shown = b""
        deadline = time.monotonic() + timeout
        while not until(shown):
            ready, _, _ = select.select([self.master], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                break
            shown += os.read(self.master, 4096)
        return shown

    def finish(self, proc):
        """Waits for the end; returns (whatever went to a stdout pipe, exit status)."""
        try:
            out, _ = proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail(f"still running after {TIMEOUT} s")
        return out, proc.returncode

    def test_success_waits_for_one_key(self):
        # Ctrl-C must be taken as a key too, not end the program with the
        # terminal left in single-key mode.
        for name, key in (("letter", b"k"), ("ctrl_c", b"\x03")):
            with self.subTest(name), self.on_terminal(["data.txt"]) as proc:
                self.assertEqual(self.screen(until=lambda s: PROMPT in s), TERMINAL_SUCCESS + PROMPT)
                # A key typed before the program switches the terminal over
                # would be echoed and line-buffered by the terminal itself.
                deadline = time.monotonic() + TIMEOUT
                while termios.tcgetattr(self.terminal) == self.mode:
                    self.assertLess(time.monotonic(), deadline, "terminal mode never changed")
                    time.sleep(0.01)
                time.sleep(0.5)
                self.assertIsNone(proc.poll(), "exited without a key")
                os.write(self.master, key)
                self.assertEqual(self.finish(proc), (None, 0))
                self.assertEqual(self.screen(until=lambda s: s.endswith(b"\n"))
                                 + self.screen(timeout=0.1), b"\r\n", "after the key")
                self.assertEqual(termios.tcgetattr(self.terminal), self.mode, "terminal mode")
                self.assertEqual(snapshot(self.cwd), {"data.txt": ROW.encode(),
                                                      "data.txtf": SPARSE_ROW.encode()})

    def test_no_wait_unless_stdin_and_stdout_are_the_terminal(self):
        read_end, held = os.pipe()  # stdin that never ends
        self.addCleanup(os.close, held)
        self.addCleanup(os.close, read_end)
        for name, args, stdin, stdout, status, piped, shown in (
                ("failure", ["missing.txt"], None, None, FAILURE, None, OPEN_INPUT_FAILED.encode()),
                ("stdin_pipe", ["data.txt"], read_end, None, 0, None, TERMINAL_SUCCESS),
                ("stdout_pipe", ["data.txt"], None, subprocess.PIPE, 0, native(SUCCESS), b"")):
            with self.subTest(name), self.on_terminal(args, stdin, stdout) as proc:
                self.assertEqual(self.finish(proc), (piped, status))
                self.assertEqual(self.screen(until=lambda s: len(s) >= len(shown), timeout=1)
                                 + self.screen(timeout=0.1), shown)
                self.assertEqual(termios.tcgetattr(self.terminal), self.mode, "terminal mode")


def main():
    global PROGRAM
    if len(sys.argv) < 2 or not os.path.isfile(sys.argv[1]):
        print("usage: cli_test.py path/to/sparsify [unittest options]")
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], exit=False).result
    passed = result.wasSuccessful() and result.testsRun > 0
    print(f"cli_test: {result.testsRun} tests run, {len(result.failures)} failures,"
          f" {len(result.errors)} errors, {len(result.skipped)} skipped -> {'PASS' if passed else 'FAIL'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
