#!/usr/bin/env python3
"""sparsify-csv's command-line tests (tests/cli/csv_cli_test.py) against the
Windows build under Wine, with the expectations of Windows:

- files and standard input and output are bytes, not text: the output has
  "\\n" line ends, CR LF input gives the same bytes as LF, and a Ctrl-Z byte
  is a byte like any other (in text mode it would end the input); the
  messages on standard error are text, with CR LF;
- the finished output is renamed over an existing file: an older output is
  replaced on success and left byte for byte after a failure, with no
  temporary file left (every case that writes a file runs over an older
  one too);
- names that differ in letter case, or by backslashes, name the same file;
  names in any script work, through the UTF-8 code page of the process.

The cases that need Linux (links, /proc, FIFOs, devices, file-size limits, a
closed standard input) stay out.

    python3 windows_csv_test.py WINE64 path/to/sparsify-csv.exe [unittest options]

Without Wine the test exits with 77, which CTest reports as skipped.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from cli import csv_cli_test
from cli.csv_cli_test import CWD, DIR, OLD_OUTPUT, OUTPUT, SPARSE, TABLE, Case, failure
from windows import wine

WINDOWS_ROOT = None  # the Windows path of "/", such as "Z:\\"

CTRL_Z_TABLE = "a\x1ab,1\nc,2\n"
CTRL_Z_OUTPUT = "0 1:1\n1 1:2\n"

WINDOWS_CASES = [
    # Bytes in, bytes out.
    Case("stdin_crlf_to_stdout", ("-",), stdout=SPARSE, stdin=TABLE.replace("\n", "\r\n").encode()),
    Case("ctrl_z_in_a_file", ("--no-header", "--classes=c.txt", "z.csv", OUTPUT), files={"z.csv": CTRL_Z_TABLE},
         writes={OUTPUT: CTRL_Z_OUTPUT, "c.txt": "a\x1ab\nc\n"}),
    Case("ctrl_z_on_stdin", ("--no-header", "--classes=c.txt", "-"), stdout=CTRL_Z_OUTPUT,
         writes={"c.txt": "a\x1ab\nc\n"}, stdin=CTRL_Z_TABLE.encode()),
    # The rename over an older output, and over an older class file.
    Case("class_file_replaced", ("--classes=c.txt", "--label=last", "t.csv", OUTPUT),
         files={"t.csv": "x,y\n1,b\n2,a\n", "c.txt": "a\r\n"}, writes={OUTPUT: "1 1:1\n0 1:2\n", "c.txt": "a\nb\n"}),
    # Letter case and backslashes.
    failure("output_in_another_letter_case", ("t.csv", "T.CSV"), 1, "t.csv and T.CSV are the same file"),
    failure("output_backslash_via_parent_folder", ("t.csv", "sub\\..\\T.csv"), 1,
            "t.csv and sub\\..\\T.csv are the same file", {"t.csv": TABLE, "sub": DIR}),
    Case("input_in_another_letter_case", ("T.CSV", OUTPUT), files={"t.csv": TABLE}, writes={OUTPUT: SPARSE}),
    Case("output_in_subfolder_with_backslash", ("t.csv", "sub\\out.svm"), files={"t.csv": TABLE, "sub": DIR},
         writes={"sub/out.svm": SPARSE}),
    # Names beyond ASCII.
    Case("names_in_another_script", ("数据.csv", "输出.svm"), files={"数据.csv": TABLE}, writes={"输出.svm": SPARSE}),
    Case("name_in_another_script_over_an_older_output", ("数据.csv", "输出.svm"),
         files={"数据.csv": TABLE, "输出.svm": OLD_OUTPUT}, writes={"输出.svm": SPARSE}),
    failure("euro_sign_name_twice_by_another_path", ("€.csv", ".\\€.csv"), 1, "€.csv and .\\€.csv are the same file",
            {"€.csv": TABLE}),
    failure("accented_name_in_capitals", ("données.csv", "DONNÉES.CSV"), 1,
            "données.csv and DONNÉES.CSV are the same file", {"données.csv": TABLE}),
]


def windows_path(path):
    return WINDOWS_ROOT + path.lstrip("/").replace("/", "\\")


class WindowsFolder:
    def here(self):
        return windows_path(self.cwd)


class WindowsCommandLineTest(WindowsFolder, csv_cli_test.CommandLineTest):
    pass


class WindowsClassesTest(WindowsFolder, csv_cli_test.ClassesTest):
    pass


def main():
    global WINDOWS_ROOT
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    launcher = wine.launcher(sys.argv[1])
    wine.prepare(launcher)
    program = os.path.abspath(sys.argv[2])
    csv_cli_test.PROGRAM = program
    csv_cli_test.MESSAGE_NEWLINE = "\r\n"
    # A run under Wine may take seconds where a native one takes none.
    csv_cli_test.TIMEOUT = 60
    csv_cli_test.command = lambda args: [launcher, program, *args]
    csv_cli_test.USAGE = csv_cli_test.read_usage()

    quiet = dict(stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    WINDOWS_ROOT = subprocess.run([launcher, "winepath", "-w", "/"], **quiet).stdout.strip()
    if not WINDOWS_ROOT.endswith(":\\"):
        print(f"Wine does not work: / is {WINDOWS_ROOT!r}")
        return 1

    csv_cli_test.add_cases(WindowsCommandLineTest, WINDOWS_CASES)
    result = unittest.main(argv=[sys.argv[0], *sys.argv[3:]], exit=False).result
    passed = result.wasSuccessful() and result.testsRun > 0
    print(f"windows_csv_test: {result.testsRun} tests run, {len(result.failures)} failures,"
          f" {len(result.errors)} errors, {len(result.skipped)} skipped -> {'PASS' if passed else 'FAIL'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
