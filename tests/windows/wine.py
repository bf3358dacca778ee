"""Runs the Windows programs of the tests under Wine.

The tests get the Wine launcher's path from CMake (empty when Wine is
missing), and WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES in the environment.
"""

import os
import shutil
import subprocess
import sys

SKIPPED = 77


def launcher(path):
    """The Wine launcher at `path`; without one the test is skipped."""
    if not path or not os.access(path, os.X_OK):
        print("skipped: Wine is not installed (Debian package wine64)")
        sys.exit(SKIPPED)
    return path


def prepare(wine):
    """Starts Wine's server and background programs for the test's runs.

    Started by the first program run, they would keep that program's
    standard output and error open until they stop, a few seconds after the
    last program ended: a test reading to the end of those would wait that
    long for every run. Started here they hold none of them, serve every
    run, and stop by themselves a while after the test's last program.
    Creating the prefix prints messages that must not mix with a program's
    output either.
    """
    folder = os.path.dirname(wine)
    server = next((path for path in (os.path.join(folder, "wineserver64"),
                                     os.path.join(folder, "wineserver"),
                                     shutil.which("wineserver")) if path and os.access(path, os.X_OK)),
                  None)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if server:
        subprocess.run([server, "--persistent=15"], timeout=60, **quiet)
    # Creates the prefix where needed, and starts Wine's own background
    # programs, which would otherwise inherit the first test program's
    # standard output and error.
    subprocess.run([wine, "wineboot"], timeout=300, **quiet)
