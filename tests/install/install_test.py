#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix gives working tools and a working
library: the installed sparsify converts the installed example, and
sparsify-csv the example table, from a file to a file and from standard
input to standard output; each manual page is where man looks for it, and another CMake project (tests/consumer,
in C++17) finds the library with find_package(sparsify), links
sparsify::row_conversion into a program and into a shared library, and
converts with both. The same project, adding the source tree with
add_subdirectory instead, does the same without GoogleTest or Python, and
gets the library alone: the sparsify program is not built, and the
project's own `cmake --install` installs nothing of sparsify's, or with
SPARSIFY_INSTALL on the library and its package but not the program or its
documents. Once more with BUILD_SHARED_LIBS on: the shared library installs
under its versioned name with the links to it, and the installed programs
and the package's users run with it, the build folder gone.

    python3 install_test.py BUILD_DIR C++_COMPILER "C++_FLAGS" GENERATOR

Without man (Debian package man-db) the other checks still run, and then the
test exits with 77, which CTest reports as skipped: a check left out is not
a pass.
"""

import fnmatch
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
import verdict
import doc_examples

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LIBRARY_PAGE = os.path.join(SOURCE, "docs", "library.md")

EXAMPLE_OUTPUT = b"1 1:0 2:0.25 3:7\n-1 1:3.14159 2:0 3:0 4:1e+06\n1 1:1.2345e-05 2:2\n\n0 1:0\n"
ROWS = b"1 0 2.5 0\n\n+1 0.123456789 1000000\n1 1e-400 2"
SPARSE_ROWS = b"1 1:0 2:2.5 3:0\n\n1 1:0.123457 2:1e+06\n1 1:0 2:2\n"
# The example table, a CSV file with a header, IDs, a missing value and the
# label last, as the README converts it.
CSV_OPTIONS = ["--label=last", "--skip=id"]
CSV_OUTPUT = b"1 1:5.1 2:3.5 3:0.25\n-1 1:4.9\n1 1:6.3 2:2.9 3:0.0015\n"


def run(command, **kwargs):
    return subprocess.run(command, stdin=kwargs.pop("stdin", subprocess.DEVNULL),
                          capture_output=True, timeout=300, **kwargs)


def check_run(failures, what, result, stdout=None):
    if result.returncode != 0 or (stdout is not None and result.stdout != stdout):
        failures.append(f"{what}: exit status {result.returncode}\nstdout: {result.stdout!r}\n"
                        f"stderr: {result.stderr.decode(errors='replace')}")
        return False
    return True


def check_consumer(failures, what, build, generator, compiler, flags, options):
    """Configures and builds tests/consumer, a C++17 program and a shared
    library with the conversion linked in, the examples of docs/library.md
    and every public header on its own, then converts with the first two,
    runs the examples and reads the version from the umbrella header."""
    written = build + "-sources"
    found = doc_examples.write_sources(written, LIBRARY_PAGE, SOURCE)
    if not check_run(failures, f"configuring {what}", run(
            ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build, "-G", generator,
             f"-DCMAKE_CXX_COMPILER={compiler}", f"-DCMAKE_CXX_FLAGS={flags}",
             f"-DSPARSIFY_WRITTEN_SOURCES={written}", *options])):
        return False
    if not check_run(failures, f"building {what}", run(["cmake", "--build", build, "-j", "2"])):
        return False
    compiled = set()
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if os.path.dirname(entry["file"]) in (os.path.join(HERE, "consumer"), written):
                compiled.add(os.path.basename(entry["file"]))
                if "-std=c++17" not in entry["command"].split():
                    failures.append(f"{what}: {entry['file']} not compiled with -std=c++17:\n"
                                    f"{entry['command']}")
    uncompiled = sorted(set(os.listdir(written)) - compiled)
    if uncompiled:
        failures.append(f"{what}: the written sources {uncompiled} were not compiled")
    for program in ("consumer", "shared_consumer"):
        check_run(failures, f"{what}: {program}",
                  run([os.path.join(build, program)], stdin=None, input=ROWS), SPARSE_ROWS)
    check_run(failures, f"{what}: the version in <sparsify/sparsify.hpp>",
              run([os.path.join(build, "version")]), f"{project_version()}\n".encode())
    doc_examples.check_examples(failures, what, found, build, build + "-examples")
    return True


def project_version():
    """The version that CMakeLists.txt gives project()."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(sparsify\s+VERSION\s+(\S+)", f.read()).group(1)


def installed_files(prefix):
    """The files under `prefix`, as paths relative to it with / between names."""
    return sorted(os.path.relpath(os.path.join(folder, name), prefix).replace(os.sep, "/")
                  for folder, _, names in os.walk(prefix) for name in names)


def check_embedded(failures, build, top):
    """The project that adds the source tree gets the conversion library
    alone: no sparsify program built, nothing of sparsify's installed by the
    project's own `cmake --install`; with SPARSIFY_INSTALL on, the library,
    its header and its package, still without the program or its documents.
    """
    embedded = os.path.join(build, "sparsify")
    made = [name for name in ("sparsify", "sparsify.exe", "sparsify.1", "sparsify-csv", "sparsify-csv.exe",
                              "sparsify-csv.1")
            if os.path.exists(os.path.join(embedded, name))]
    if made:
        failures.append(f"a project that adds the source tree built {', '.join(made)}")

    prefix = os.path.join(top, "embedding-prefix")
    if check_run(failures, "cmake --install of a project that adds the source tree",
                 run(["cmake", "--install", build, "--prefix", prefix])):
        files = installed_files(prefix)
        if files != ["bin/consumer"]:
            failures.append("a project that adds the source tree installed, beside its "
                            f"bin/consumer: {[f for f in files if f != 'bin/consumer']}")

    prefix = os.path.join(top, "embedding-library-prefix")
    if not check_run(failures, "configuring a project that adds the source tree, with SPARSIFY_INSTALL",
                     run(["cmake", "-DSPARSIFY_INSTALL=ON", build])):
        return
    if check_run(failures, "cmake --install of a project that adds the source tree, with SPARSIFY_INSTALL",
                 run(["cmake", "--install", build, "--prefix", prefix])):
        files = installed_files(prefix)
        wanted = ["include/sparsify/row_conversion.hpp", "*/libsparsify_row_conversion.a",
                  "*/cmake/sparsify/sparsify-config.cmake"]
        missing = [pattern for pattern in wanted if not fnmatch.filter(files, pattern)]
        unwanted = [f for f in files
                    if f.startswith(("share/", "bin/sparsify")) or "man1" in f]
        if missing or unwanted:
            failures.append("with SPARSIFY_INSTALL, a project that adds the source tree "
                            f"lacks {missing} and installs {unwanted} of the program's; it installed {files}")


def cache_value(build, name):
    """The value of `name` in the CMake cache of `build`, or None."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def is_elf_shared_object(path):
    """Whether `path` is an ELF file of type ET_DYN (a shared object)."""
    with open(path, "rb") as f:
        header = f.read(18)
    if len(header) < 18 or header[:4] != b"\x7fELF":
        return False
    return int.from_bytes(header[16:18], "little" if header[5] == 1 else "big") == 3


def check_shared(failures, skipped, top, generator, compiler, flags):
    """The source tree built with BUILD_SHARED_LIBS on and installed: the
    library as libsparsify_row_conversion.so.VERSION with the .so.MAJOR and
    .so links, no static library beside it; with the build folder deleted,
    the installed program converts the example and tests/consumer, through
    the package, links the shared library and converts."""
    build = os.path.join(top, "shared-build")
    prefix = os.path.join(top, "shared-prefix")
    if not check_run(failures, "configuring the source tree with BUILD_SHARED_LIBS", run(
            ["cmake", "-S", SOURCE, "-B", build, "-G", generator, f"-DCMAKE_CXX_COMPILER={compiler}",
             f"-DCMAKE_CXX_FLAGS={flags}", "-DBUILD_SHARED_LIBS=ON", "-DSPARSIFY_TESTS=OFF"])):
        return
    if not check_run(failures, "building the source tree with BUILD_SHARED_LIBS",
                     run(["cmake", "--build", build, "-j", "2"])):
        return
    if not check_run(failures, "cmake --install of the BUILD_SHARED_LIBS build",
                     run(["cmake", "--install", build, "--prefix", prefix])):
        return
    version = cache_value(build, "CMAKE_PROJECT_VERSION")
    major = version.split(".")[0]
    shutil.rmtree(build)

    libraries = [f for f in installed_files(prefix) if "libsparsify_row_conversion" in f]
    libdir = os.path.dirname(libraries[0]) if libraries else "lib"
    name = f"{libdir}/libsparsify_row_conversion.so"
    wanted = [f"{name}.{version}", f"{name}.{major}", name]
    if sorted(libraries) != sorted(wanted):
        failures.append(f"BUILD_SHARED_LIBS installed {libraries}, not {wanted}")
        return
    real = os.path.join(prefix, wanted[0])
    if os.path.islink(real) or not is_elf_shared_object(real):
        failures.append(f"{wanted[0]} is not a shared object")
    for link in wanted[1:]:
        if os.readlink(os.path.join(prefix, link)) != os.path.basename(
                wanted[0] if link == wanted[1] else wanted[1]):
            failures.append(f"{link} links to {os.readlink(os.path.join(prefix, link))}")

    check_exports(failures, real, skipped)

    work = os.path.join(top, "shared-work")
    os.mkdir(work)
    if check_run(failures, "the installed sparsify of the BUILD_SHARED_LIBS build",
                 run([os.path.join(prefix, "bin/sparsify"),
                      os.path.join(prefix, "share/doc/sparsify/examples/table.txt"), "table.svm"],
                     cwd=work), b"Success!\n"):
        with open(os.path.join(work, "table.svm"), "rb") as f:
            if f.read() != EXAMPLE_OUTPUT:
                failures.append("the installed sparsify of the BUILD_SHARED_LIBS build "
                                "converted the example wrongly")
    check_csv_program(failures, "the installed sparsify-csv of the BUILD_SHARED_LIBS build", prefix, work)
    check_consumer(failures, "a project that uses the package of the BUILD_SHARED_LIBS build",
                   os.path.join(top, "shared-package"), generator, compiler, flags,
                   [f"-DCMAKE_PREFIX_PATH={prefix}"])


# What the linker itself defines in a shared object.
LINKER_SYMBOLS = {"_init", "_fini", "_edata", "_end", "__bss_start"}
# What the compiler makes of a type, named "<this> for <the type>".
TYPE_SYMBOL = re.compile(r"^(?:typeinfo|typeinfo name|vtable|VTT|construction vtable) for ")


def public_api(source):
    """The functions marked SPARSIFY_API and the types of the public headers
    (include/sparsify/), by name."""
    functions, types = set(), set()
    for name in doc_examples.public_headers(source):
        path = os.path.join(source, "include", "sparsify", name)
        if not os.path.isfile(path):
            continue  # version.hpp is made by the build, and has macros alone
        with open(path, encoding="utf-8") as f:
            text = f.read()
        functions.update(re.findall(r"^SPARSIFY_API\b[^;(]*?\b(\w+)\s*\(", text, re.MULTILINE))
        types.update(re.findall(r"^\s*(?:struct|class|enum class|enum|union)\s+(\w+)", text, re.MULTILINE))
    return functions, types


def unwanted_exports(symbols, functions, types):
    """Of `symbols`, (nm type, demangled name) pairs, those that are not the
    public API, and the public functions missing among them. In namespace
    sparsify only the public functions and the public types' members and
    type information may be exported; outside it only the weak copies of the
    standard library's inline functions and templates that the code
    instantiates, which every user's program may hold as well."""
    unwanted, exported = [], set()
    for kind, name in symbols:
        if name in LINKER_SYMBOLS:
            continue
        if "sparsify::" not in name:
            if kind not in ("W", "V", "u"):
                unwanted.append(f"{kind} {name}")
            continue
        # A function that returns a std::string carries libstdc++'s ABI tag:
        # "sparsify::message[abi:cxx11](...)".
        function = re.match(r"^sparsify::(\w+)(?:\[abi:\w+\])*\(", name)
        member = re.match(r"^sparsify::(\w+)::~?\w+\(", name)
        type_symbol = re.match(r"^sparsify::(\w+)$", TYPE_SYMBOL.sub("", name))
        if function and function.group(1) in functions:
            exported.add(function.group(1))
        elif not ((member and member.group(1) in types) or
                  (type_symbol and TYPE_SYMBOL.match(name) and type_symbol.group(1) in types)):
            unwanted.append(f"{kind} {name}")
    return unwanted, sorted(functions - exported)


def check_exports(failures, library, skipped):
    """The shared library's dynamic symbols are the public API alone."""
    nm = shutil.which("nm")
    if nm is None:
        skipped.append("nm is not installed (Debian package binutils): the shared library's exports")
        return
    listed = run([nm, "-D", "--defined-only", "-C", library])
    if not check_run(failures, f"nm -D {library}", listed):
        return
    symbols = []
    for line in listed.stdout.decode().splitlines():
        # "ADDRESS TYPE NAME", the name holding spaces.
        parts = line.split(" ", 2)
        if len(parts) == 3:
            symbols.append((parts[1], parts[2]))
    functions, types = public_api(SOURCE)
    if not functions:
        failures.append("no function marked SPARSIFY_API found in include/sparsify/")
    unwanted, missing = unwanted_exports(symbols, functions, types)
    if unwanted:
        failures.append(f"the shared library exports {len(unwanted)} symbols beyond the public API:\n  " +
                        "\n  ".join(unwanted[:40]))
    if missing:
        failures.append(f"the shared library does not export the public functions {missing}")


def check_csv_program(failures, what, prefix, work):
    """The installed sparsify-csv converts the installed example table to a
    file, printing nothing, and from standard input to standard output."""
    program = os.path.join(prefix, "bin/sparsify-csv")
    table = os.path.join(prefix, "share/doc/sparsify/examples/table.csv")
    output = os.path.join(work, "table-csv.svm")
    result = run([program, *CSV_OPTIONS, table, output], cwd=work)
    if result.stderr:
        failures.append(f"{what} printed {result.stderr!r} on standard error")
    if check_run(failures, what, result, b""):
        with open(output, "rb") as f:
            if f.read() != CSV_OUTPUT:
                failures.append(f"{what} converted the example table wrongly")
    with open(table, "rb") as f:
        check_run(failures, f"{what}, standard input to standard output",
                  run([program, *CSV_OPTIONS, "-"], cwd=work, stdin=None, input=f.read()), CSV_OUTPUT)


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    build, compiler, flags, generator = sys.argv[1:]
    failures = []
    skipped = []
    with tempfile.TemporaryDirectory(prefix="sparsify-install-") as top:
        prefix = os.path.join(top, "prefix")
        if not check_run(failures, "cmake --install",
                         run(["cmake", "--install", build, "--prefix", prefix])):
            return report(failures, skipped)

        # The page and the changelog are compressed where gzip is, as Debian
        # wants them; the page must be the one the build made.
        compressed = ".gz" if shutil.which("gzip") else ""
        pages = {name: f"share/man/man1/{name}.1" + compressed for name in ("sparsify", "sparsify-csv")}
        headers = [f"include/sparsify/{name}" for name in doc_examples.public_headers(SOURCE)]
        for path in ("bin/sparsify", "bin/sparsify-csv", *pages.values(), *headers,
                     "share/doc/sparsify/examples/table.csv",
                     "share/doc/sparsify/README.md", "share/doc/sparsify/LICENSE",
                     "share/doc/sparsify/copyright", "share/doc/sparsify/changelog" + compressed,
                     *(f"share/doc/sparsify/docs/{name}" for name in os.listdir(os.path.join(SOURCE, "docs")))):
            if not os.path.isfile(os.path.join(prefix, path)):
                failures.append(f"not installed: {path}")
        strays = [f for f in installed_files(prefix) if f.startswith("include/") and f not in headers]
        if strays:
            failures.append(f"installed beside the public headers: {strays}")
        for name, page in pages.items():
            if compressed and os.path.isfile(os.path.join(prefix, page)):
                with gzip.open(os.path.join(prefix, page)) as installed, \
                        open(os.path.join(build, f"{name}.1"), "rb") as built:
                    if installed.read() != built.read():
                        failures.append(f"{page} is not the build's {name}.1")
        if not glob.glob(os.path.join(prefix, "lib*", "**", "sparsify-config.cmake"),
                         recursive=True):
            failures.append("not installed: the CMake package sparsify-config.cmake")

        # man finds the page through the prefix's bin folder on PATH.
        env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"])
        env.pop("MANPATH", None)
        man = shutil.which("man")
        if man is None:
            skipped.append("man is not installed (Debian package man-db): where man finds the page")
        for name, page in pages.items():
            where = run([man, "-w", name], env=env) if man else None
            if where is not None and where.stdout.strip() != os.path.join(prefix, page).encode():
                failures.append(f"man -w {name} gives {where.stdout!r} {where.stderr!r}")

        work = os.path.join(top, "work")
        os.mkdir(work)
        example = os.path.join(prefix, "share/doc/sparsify/examples/table.txt")
        if check_run(failures, "the installed sparsify",
                     run([os.path.join(prefix, "bin/sparsify"), example, "table.svm"], cwd=work),
                     b"Success!\n"):
            with open(os.path.join(work, "table.svm"), "rb") as f:
                if f.read() != EXAMPLE_OUTPUT:
                    failures.append("the installed sparsify converted the example wrongly")
        check_csv_program(failures, "the installed sparsify-csv", prefix, work)

        # Another project, through the package and through add_subdirectory
        # of the source tree; the latter must need neither GoogleTest nor
        # Python (nor the benchmark library).
        check_consumer(failures, "a project that uses the package", os.path.join(top, "package"),
                       generator, compiler, flags, [f"-DCMAKE_PREFIX_PATH={prefix}"])
        embedding = os.path.join(top, "embedding")
        if check_consumer(failures, "a project that adds the source tree", embedding,
                          generator, compiler, flags,
                          [f"-DSPARSIFY_SOURCE_DIR={SOURCE}", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                           "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON",
                           "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]):
            check_embedded(failures, embedding, top)
        # A shared object and a run path: ELF platforms.
        if sys.platform.startswith("linux"):
            check_shared(failures, skipped, top, generator, compiler, flags)
        else:
            skipped.append("the BUILD_SHARED_LIBS build: its checks are written for ELF platforms")
    return report(failures, skipped)


def report(failures, skipped):
    return verdict.finish("install_test", "the installed files, the programs and the package",
                          failures, skipped=skipped)


if __name__ == "__main__":
    sys.exit(main())
