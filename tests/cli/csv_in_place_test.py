#!/usr/bin/env python3
"""sparsify-csv's output named as a FIFO or a device is written as it
stands. A regular output file is written under a temporary name and renamed
when whole; renamed over a FIFO or over /dev/null, it would put a regular
file in their place, for every program after (as root, /dev/null itself).

    python3 csv_in_place_test.py path/to/sparsify-csv

The device is a copy of /dev/null made with mknod in a temporary folder,
where the user may make one (root); otherwise that part is left out.
"""

import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict

TABLE = "species,x\nalba,1.5\nrubra,0\n"
OUTPUT = b"0 1:1.5\n1\n"


def convert(program, folder, *arguments):
    return subprocess.run([program, *arguments], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60)


def through_fifo(failures, program, folder):
    """The output named as a FIFO reaches its reader, and the FIFO stays."""
    fifo = os.path.join(folder, "fifo")
    os.mkfifo(fifo)
    # The read end, open before the program runs so that its opening for
    # writing does not wait; the output, a few bytes, waits in the pipe.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        result = convert(program, folder, "--classes=classes.txt", "table.csv", "fifo")
        received = b""
        while chunk := os.read(reader, 65536):
            received += chunk
    except BlockingIOError:
        pass
    finally:
        os.close(reader)
    if (result.returncode, result.stdout, result.stderr) != (0, b"", b"") or received != OUTPUT:
        failures.append(verdict.failed(f"the output as a FIFO (the reader got {received})", result))
    if not stat.S_ISFIFO(os.stat(fifo).st_mode):
        failures.append("the FIFO is no longer a FIFO")
    if sorted(os.listdir(folder)) != ["classes.txt", "fifo", "table.csv"]:
        failures.append(f"files afterwards: {sorted(os.listdir(folder))}")


def into_device(failures, program, folder):
    """The output and the class file named as a null device are written to
    it, and it stays a device; False where no device can be made here."""
    device = os.path.join(folder, "null")
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.stat("/dev/null").st_rdev)
    except (PermissionError, AttributeError):
        return False
    result = convert(program, folder, "--classes=null", "table.csv", "null")
    if (result.returncode, result.stdout, result.stderr) != (0, b"", b""):
        failures.append(verdict.failed("the output and the class file as a device", result))
    if not stat.S_ISCHR(os.stat(device).st_mode):
        failures.append("the device is no longer a device")
    if sorted(os.listdir(folder)) != ["null", "table.csv"]:
        failures.append(f"files afterwards: {sorted(os.listdir(folder))}")
    return True


def main():
    if len(sys.argv) != 2:
        print("usage: csv_in_place_test.py path/to/sparsify-csv")
        return 2
    program = os.path.abspath(sys.argv[1])
    failures, skipped = [], []
    for part in (through_fifo, into_device):
        with tempfile.TemporaryDirectory(prefix="sparsify-csv-in-place-") as folder:
            with open(os.path.join(folder, "table.csv"), "w", newline="") as f:
                f.write(TABLE)
            if part(failures, program, folder) is False:
                skipped.append("the device (mknod needs root)")
    return verdict.finish("csv_in_place_test", "a FIFO and a device as the output", failures, skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
