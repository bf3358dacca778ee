"""The C++ examples of docs/library.md, as a user would copy them: written
out for the consumer projects to build, then run, their output held to what
the page shows.

The page's convention, which a new example follows to be tested:
- a fenced block ```cpp that holds `int main` is an example program (other
  cpp blocks are fragments, and left alone);
- the fenced blocks after it, up to the next cpp block, say what it reads
  and writes by their info string: ```text input=NAME is a file NAME put in
  the example's working folder before it runs; ```text output=NAME a file it
  must leave there, byte for byte; ```text stdout what it must print. A
  reader sees plain text blocks, named by the sentence before each.
Each example runs in an empty folder of its own, with those inputs and an
empty standard input, and must exit with status 0.

It writes too a source for each public header that includes that header
alone, so that the consumers compile every header on its own in C++17.
"""

import os
import re
import subprocess

FENCE = re.compile(r"^```(.*)$")


class Example:
    def __init__(self, name, line, source):
        self.name = name
        self.line = line  # where the page holds it, counted from 1
        self.source = source
        self.inputs = {}
        self.outputs = {}
        self.stdout = None


def fenced_blocks(text):
    """(info string, first line number, text) of every fenced block."""
    blocks = []
    info = None
    for number, line in enumerate(text.splitlines(keepends=True), 1):
        fence = FENCE.match(line.rstrip("\n"))
        if info is None:
            if fence:
                info, start, body = fence.group(1).strip(), number, []
        elif fence and not fence.group(1).strip():
            blocks.append((info, start, "".join(body)))
            info = None
        else:
            body.append(line)
    if info is not None:
        raise ValueError(f"the block at line {start} is never closed")
    return blocks


def examples(page):
    """The example programs of the page at `page`, in order."""
    with open(page, encoding="utf-8") as f:
        blocks = fenced_blocks(f.read())
    found = []
    current = None
    for info, line, text in blocks:
        words = info.split()
        language = words[0] if words else ""
        if language == "cpp":
            current = None
            if re.search(r"\bint\s+main\s*\(", text):
                current = Example(f"example_{len(found) + 1}", line, text)
                found.append(current)
            continue
        if current is None:
            continue
        for word in words[1:]:
            kind, _, name = word.partition("=")
            if kind == "input" and name:
                current.inputs[name] = text
            elif kind == "output" and name:
                current.outputs[name] = text
            elif kind == "stdout" and not name:
                current.stdout = text
            else:
                raise ValueError(f"line {line}: \"{word}\" is not input=NAME, output=NAME or stdout")
    return found


def public_headers(source):
    """The names of the public headers: those of include/sparsify/ and the
    version header that the build makes."""
    folder = os.path.join(source, "include", "sparsify")
    return sorted(set(name for name in os.listdir(folder) if name.endswith(".hpp")) | {"version.hpp"})


def umbrella_lacks(source):
    """The public headers that <sparsify/sparsify.hpp> does not include
    (export.hpp comes through the others)."""
    with open(os.path.join(source, "include", "sparsify", "sparsify.hpp"), encoding="utf-8") as f:
        included = set(re.findall(r"^#include <sparsify/([\w.]+)>", f.read(), re.MULTILINE))
    return sorted(set(public_headers(source)) - included - {"sparsify.hpp", "export.hpp"})


def write_sources(folder, page, source):
    """Writes the page's examples and a source for each public header into
    `folder` (made here); returns the examples."""
    os.makedirs(folder)
    found = examples(page)
    for example in found:
        with open(os.path.join(folder, example.name + ".cpp"), "w", encoding="utf-8") as f:
            f.write(f"// docs/library.md, line {example.line}\n{example.source}")
    for header in public_headers(source):
        with open(os.path.join(folder, "header_" + header.replace(".", "_") + ".cpp"), "w",
                  encoding="utf-8") as f:
            f.write(f"#include <sparsify/{header}>\n")
    return found


def check_examples(failures, what, found, build, work):
    """Runs every example built in `build`, each in a fresh folder under
    `work`, and holds it to what the page shows."""
    if not found:
        failures.append(f"{what}: docs/library.md holds no example program (```cpp with int main)")
    for example in found:
        folder = os.path.join(work, example.name)
        os.makedirs(folder)
        for name, text in example.inputs.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        result = subprocess.run([os.path.join(build, example.name)], cwd=folder, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        where = f"{what}: the example at line {example.line} of docs/library.md"
        if result.returncode != 0:
            failures.append(f"{where} exited with status {result.returncode}\n"
                            f"stderr: {result.stderr.decode(errors='replace')}")
        if example.stdout is not None and result.stdout.decode(errors="replace") != example.stdout:
            failures.append(f"{where} printed {result.stdout!r}, not {example.stdout!r}")
        for name, text in example.outputs.items():
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                failures.append(f"{where} wrote no {name}")
                continue
            with open(path, "rb") as f:
                written = f.read()
            if written != text.encode():
                failures.append(f"{where} wrote {written!r} to {name}, not {text.encode()!r}")
