#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix gives a working tool and a working
library: the installed program converts the installed example, the manual
page is where man looks for it, and another CMake project finds the library
with find_package(sparsify), links sparsify::row_conversion and converts
with it.

    python3 install_test.py BUILD_DIR C++_COMPILER "C++_FLAGS" GENERATOR
"""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

import verdict

HERE = os.path.dirname(os.path.abspath(__file__))

EXAMPLE_OUTPUT = b"1 1:0 2:0.25 3:7\n-1 1:3.14159 2:0 3:0 4:1e+06\n1 1:1.2345e-05 2:2\n\n0 1:0\n"
ROWS = b"1 0 2.5 0\n\n+1 0.123456789 1000000\n1 1e-400 2"
SPARSE_ROWS = b"1 1:0 2:2.5 3:0\n\n1 1:0.123457 2:1e+06\n1 1:0 2:2\n"


def run(command, **kwargs):
    return subprocess.run(command, stdin=kwargs.pop("stdin", subprocess.DEVNULL),
                          capture_output=True, timeout=300, **kwargs)


def check_run(failures, what, result, stdout=None):
    if result.returncode != 0 or (stdout is not None and result.stdout != stdout):
        failures.append(f"{what}: exit status {result.returncode}\nstdout: {result.stdout!r}\n"
                        f"stderr: {result.stderr.decode(errors='replace')}")
        return False
    return True


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    build, compiler, flags, generator = sys.argv[1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="sparsify-install-") as top:
        prefix = os.path.join(top, "prefix")
        if not check_run(failures, "cmake --install",
                         run(["cmake", "--install", build, "--prefix", prefix])):
            return report(failures)

        # The page and the changelog are compressed where gzip is, as Debian
        # wants them; the page must be the one the build made.
        compressed = ".gz" if shutil.which("gzip") else ""
        page = "share/man/man1/sparsify.1" + compressed
        for path in ("bin/sparsify", page, "include/sparsify/row_conversion.hpp",
                     "share/doc/sparsify/README.md", "share/doc/sparsify/LICENSE",
                     "share/doc/sparsify/copyright", "share/doc/sparsify/changelog" + compressed):
            if not os.path.isfile(os.path.join(prefix, path)):
                failures.append(f"not installed: {path}")
        if compressed and os.path.isfile(os.path.join(prefix, page)):
            with gzip.open(os.path.join(prefix, page)) as installed, \
                    open(os.path.join(build, "sparsify.1"), "rb") as built:
                if installed.read() != built.read():
                    failures.append(f"{page} is not the build's sparsify.1")
        if not glob.glob(os.path.join(prefix, "lib*", "**", "sparsify-config.cmake"),
                         recursive=True):
            failures.append("not installed: the CMake package sparsify-config.cmake")

        # man finds the page through the prefix's bin folder on PATH.
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
        env.pop("MANPATH", None)
        man = shutil.which("man")
        where = run([man, "-w", "sparsify"], env=env) if man else None
        if where is not None and where.stdout.strip() != os.path.join(
                prefix, page).encode():
            failures.append(f"man -w sparsify gives {where.stdout!r} {where.stderr!r}")

        work = os.path.join(top, "work")
        os.mkdir(work)
        example = os.path.join(prefix, "share/doc/sparsify/examples/table.txt")
        if check_run(failures, "the installed sparsify",
                     run([os.path.join(prefix, "bin/sparsify"), example, "table.svm"], cwd=work),
                     b"Success!\n"):
            with open(os.path.join(work, "table.svm"), "rb") as f:
                if f.read() != EXAMPLE_OUTPUT:
                    failures.append("the installed sparsify converted the example wrongly")

        consumer = os.path.join(top, "consumer")
        configured = check_run(failures, "configuring a project that uses the package", run(
            ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", consumer, "-G", generator,
             f"-DCMAKE_PREFIX_PATH={prefix}", f"-DCMAKE_CXX_COMPILER={compiler}",
             f"-DCMAKE_CXX_FLAGS={flags}"]))
        if configured and check_run(failures, "building it",
                                    run(["cmake", "--build", consumer])):
            check_run(failures, "running it",
                      run([os.path.join(consumer, "consumer")], stdin=None, input=ROWS),
                      SPARSE_ROWS)
    return report(failures)


def report(failures):
    return verdict.finish("install_test", "the installed files, the program and the package", failures)


if __name__ == "__main__":
    sys.exit(main())
