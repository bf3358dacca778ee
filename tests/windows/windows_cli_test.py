#!/usr/bin/env python3
"""The command-line test table of cli_test.py, run against the Windows build
under Wine, with the expectations of Windows:

- text mode: CRLF line ends in the output file and on the console;
- after a success, "PAUSE" runs in cmd, which prints its own prompt and
  returns at once when standard input is empty, and waits for a key while an
  open pipe may still bring one;
- file names ignore letter case, so "Data.txt" is the file "data.txt";
- names in any script work, through the UTF-8 code page of the process;
- absolute paths have a drive letter and backslashes;
- a failure's status is -1, which Wine hands to Linux as 255 and cmd shows as
  -1.

The cases that Windows cannot express (FIFOs, /dev/full, /proc, names with
characters Windows forbids, pseudo-terminals) stay out.

    python3 windows_cli_test.py WINE64 path/to/sparsify.exe [unittest options]

Without Wine the test exits with 77, which CTest reports as skipped.
"""

import dataclasses
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from cli import cli_test
from windows import wine
from cli.cli_test import (CWD, DATA, DIR, FAILURE, NOT_DISTINCT, ROW, SPARSE_DATA, SPARSE_ROW,
                      SUCCESS, Case)

WINE = None
WINDOWS_ROOT = None  # the Windows path of "/", such as "Z:\\"
PAUSE_PROMPT = None  # what cmd's PAUSE prints, with "\n" for its line ends


def windows_path(path):
    return WINDOWS_ROOT + path.lstrip("/").replace("/", "\\")


def windows_success():
    return SUCCESS + PAUSE_PROMPT


# Cases only Windows has: letter case, backslashes, drive letters.
WINDOWS_CASES = [
    Case("output_in_another_letter_case", ("data.txt", "Data.txt"), NOT_DISTINCT, FAILURE,
         files=DATA),
    Case("output_in_capitals", ("data.txt", "DATA.TXT"), NOT_DISTINCT, FAILURE, files=DATA),
    Case("output_backslash_via_parent_folder", ("data.txt", "sub\\..\\DATA.txt"), NOT_DISTINCT,
         FAILURE, files={**DATA, "sub": DIR}),
    Case("output_absolute_input_in_capitals", ("data.txt", CWD + "/DATA.TXT"), NOT_DISTINCT,
         FAILURE, files=DATA),
    Case("input_in_another_letter_case", ("DATA.TXT", "out.txt"), SUCCESS, files=DATA,
         writes={"out.txt": SPARSE_DATA}),
    # The derived name "data.txtf" is the existing "DATA.TXTF".
    Case("derived_output_in_capitals_is_replaced", ("data.txt",), SUCCESS,
         files={"data.txt": ROW, "DATA.TXTF": cli_test.OLD_OUTPUT},
         writes={"DATA.TXTF": SPARSE_ROW}),
    Case("output_in_subfolder_with_backslash", ("data.txt", "sub\\out.txt"), SUCCESS,
         files={**DATA, "sub": DIR}, writes={"sub/out.txt": SPARSE_DATA}),

    # Names beyond ASCII: the code page of the process is UTF-8, and the
    # same-file check reads names as the file streams do.
    Case("name_in_another_script", ("数据.txt",), SUCCESS, files={"数据.txt": ROW},
         writes={"数据.txtf": SPARSE_ROW}),
    Case("euro_sign_name_twice_by_another_path", ("€.txt", ".\\€.txt"), NOT_DISTINCT, FAILURE,
         files={"€.txt": ROW}),
    Case("name_in_another_script_twice_by_another_path", ("数据.txt", "./数据.txt"), NOT_DISTINCT,
         FAILURE, files={"数据.txt": ROW}),
    Case("accented_name_in_capitals", ("données.txt", "DONNÉES.TXT"), NOT_DISTINCT, FAILURE,
         files={"données.txt": ROW}),
]


def for_windows(case):
    """The case with the outcome Windows gives."""
    return dataclasses.replace(case, stdout=windows_success()) if case.stdout == SUCCESS else case


class WindowsCommandLineTest(cli_test.FolderTest):
    def check(self, case, program=None):
        # CWD stands for the folder as Windows names it.
        here = windows_path(self.cwd)
        args = tuple(arg.replace(CWD + "/", here + "\\").replace(CWD, here) for arg in case.args)
        super().check(dataclasses.replace(for_windows(case), args=args), program)

    test_usage_names_sparsify_whatever_the_binary_is_called = \
        cli_test.CommandLineTest.test_usage_names_sparsify_whatever_the_binary_is_called

    def test_failure_status_is_minus_one(self):
        # The program sits in the folder, so that cmd gets no quoted path.
        cli_test.populate(self.cwd, DATA)
        shutil.copy2(cli_test.PROGRAM, os.path.join(self.cwd, "sparsify.exe"))
        shown = subprocess.run(
            [WINE, "cmd", "/v:on", "/c", "sparsify.exe data.txt data.txt & echo !ERRORLEVEL!"],
            cwd=self.cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=cli_test.TIMEOUT)
        self.assertEqual(shown.stdout, cli_test.native(NOT_DISTINCT + "-1\n"))

    def test_pause_waits_for_a_key_on_an_open_pipe(self):
        cli_test.populate(self.cwd, {"data.txt": ROW})
        proc = cli_test.spawn(["data.txt"], self.cwd, stdin=subprocess.PIPE)
        try:
            # cmd reads the key from standard input, whatever it is.
            time.sleep(1)
            self.assertIsNone(proc.poll(), "ended without a key")
            observed = proc.communicate(b"k", timeout=cli_test.TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual((*observed, proc.returncode),
                         (cli_test.native(windows_success()), b"", 0))
        self.assertEqual(cli_test.snapshot(self.cwd),
                         {"data.txt": ROW.encode(), "data.txtf": cli_test.native(SPARSE_ROW)})


def main():
    global WINE, WINDOWS_ROOT, PAUSE_PROMPT
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    WINE = wine.launcher(sys.argv[1])
    wine.prepare(WINE)
    cli_test.PROGRAM = os.path.abspath(sys.argv[2])
    cli_test.NEWLINE = "\r\n"
    linux_command = cli_test.command
    cli_test.command = lambda args, program=None: [WINE, *linux_command(args, program)]

    quiet = dict(stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    WINDOWS_ROOT = subprocess.run([WINE, "winepath", "-w", "/"], **quiet).stdout.strip()
    PAUSE_PROMPT = subprocess.run([WINE, "cmd", "/c", "PAUSE"], **quiet).stdout.replace("\r\n", "\n")
    if not WINDOWS_ROOT.endswith(":\\") or "key" not in PAUSE_PROMPT:
        print(f"Wine does not work: / is {WINDOWS_ROOT!r}, PAUSE prints {PAUSE_PROMPT!r}")
        return 1

    cli_test.add_cases(WindowsCommandLineTest, [*cli_test.CASES, *WINDOWS_CASES])
    result = unittest.main(argv=[sys.argv[0], *sys.argv[3:]], exit=False).result
    passed = result.wasSuccessful() and result.testsRun > 0
    print(f"windows_cli_test: {result.testsRun} tests run, {len(result.failures)} failures,"
          f" {len(result.errors)} errors, {len(result.skipped)} skipped"
          f" -> {'PASS' if passed else 'FAIL'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
