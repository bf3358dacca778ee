#!/usr/bin/env python3
"""A project that adds the source tree with add_subdirectory (tests/install/
embed) sees sparsify's public header and the target sparsify::row_conversion,
and nothing more: its program converts with the library; a source of it that
includes an internal header (io/output_buffer.hpp) fails to compile for
want of that header; SPARSIFY_BLOCK_SIZE is not defined in its code; and its
own target named row_conversion, beside every sparsify target named
sparsify_..., configures (the project's CMakeLists.txt checks the last two).
It builds and runs the examples of docs/library.md too, compiles every
public header on its own (doc_examples.py), and checks that the umbrella
header includes every other.

    python3 embed_test.py C++_COMPILER "C++_FLAGS" GENERATOR
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict
import doc_examples

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
INTERNAL_HEADER = "io/output_buffer.hpp"

ROWS = b"1 0 2.5 0\n\n+1 0.123456789 1000000\n1 1e-400 2"
SPARSE_ROWS = b"1 1:0 2:2.5 3:0\n\n1 1:0.123457 2:1e+06\n1 1:0 2:2\n"


def run(command, **kwargs):
    return subprocess.run(command, stdin=kwargs.pop("stdin", subprocess.DEVNULL),
                          capture_output=True, timeout=300, **kwargs)


def output_of(result):
    return (result.stdout + result.stderr).decode(errors="replace")


def check(failures, what, result):
    if result.returncode != 0:
        failures.append(f"{what}: exit status {result.returncode}\n{output_of(result)}")
        return False
    return True


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    compiler, flags, generator = sys.argv[1:]
    failures = []
    # Else the failing compile below would pass for the wrong reason.
    if not os.path.isfile(os.path.join(SOURCE, "src", INTERNAL_HEADER)):
        failures.append(f"src/{INTERNAL_HEADER} is gone: name another internal header here "
                        "and in embed/internal_header.cpp")
        return report(failures)
    lacking = doc_examples.umbrella_lacks(SOURCE)
    if lacking:
        failures.append(f"<sparsify/sparsify.hpp> does not include the public headers {lacking}")
    with tempfile.TemporaryDirectory(prefix="sparsify-embed-") as top:
        build = os.path.join(top, "build")
        written = os.path.join(top, "sources")
        found = doc_examples.write_sources(written, os.path.join(SOURCE, "docs", "library.md"), SOURCE)
        # Neither GoogleTest nor Python nor the benchmark library: the
        # embedded tree must not look for them.
        if not check(failures, "configuring the embedding project", run(
                ["cmake", "-S", os.path.join(HERE, "embed"), "-B", build, "-G", generator,
                 f"-DCMAKE_CXX_COMPILER={compiler}", f"-DCMAKE_CXX_FLAGS={flags}",
                 f"-DSPARSIFY_SOURCE_DIR={SOURCE}", f"-DSPARSIFY_WRITTEN_SOURCES={written}",
                 "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                 "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
                 "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"])):
            return report(failures)
        if check(failures, "building the embedding project",
                 run(["cmake", "--build", build, "-j", "2"])):
            converted = run([os.path.join(build, "embedded")], stdin=None, input=ROWS)
            if check(failures, "the embedding project's program", converted) and \
                    converted.stdout != SPARSE_ROWS:
                failures.append(f"the embedding project's program wrote {converted.stdout!r}")
            doc_examples.check_examples(failures, "the embedding project", found, build,
                                        os.path.join(top, "examples"))

        internal = run(["cmake", "--build", build, "--target", "internal_header"])
        if internal.returncode == 0:
            failures.append(f"a source of the embedding project compiled with #include "
                            f"\"{INTERNAL_HEADER}\": the internal headers are on its include path")
        elif INTERNAL_HEADER not in output_of(internal):
            failures.append(f"the source that includes {INTERNAL_HEADER} failed, but not for "
                            f"want of it:\n{output_of(internal)}")
    return report(failures)


def report(failures):
    return verdict.finish("embed_test", "what a project that adds the source tree sees", failures)


if __name__ == "__main__":
    sys.exit(main())
