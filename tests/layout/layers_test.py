#!/usr/bin/env python3
"""Every include in src/ runs down the layers, or stays within its folder.

The folders of src/ are layers, bottom up: base/ (contracts), numbers/ (one
number), io/ (the blocks read and written, the column index), paths/ (the
common numbers many at a time, one folder per instruction set), then the two
programs' conversions side by side, rows/ and csv/, which share nothing but
what lies below them, and cli/ (the drivers) on top. A part that both
programs need belongs below them; an include that ran up or sideways would
tie a lower part to one program."""

import pathlib
import re
import sys
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "src"
LAYERS = {"base": 0, "numbers": 1, "io": 2, "paths": 3, "rows": 4, "csv": 4, "cli": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The top folder of a path relative to src/."""
    return pathlib.PurePosixPath(path).parts[0]


def wrong_includes(source_dir):
    """(file, included) for every include that runs up or sideways."""
    wrong = []
    for file in sorted(source_dir.rglob("*")):
        if file.suffix not in (".hpp", ".cpp", ".h", ".rc"):
            continue
        relative = file.relative_to(source_dir).as_posix()
        own = folder_of(relative)
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            target = folder_of(included)
            if target not in LAYERS:
                continue  # a file beside it (the resource script's), not a layer
            if target != own and LAYERS[target] >= LAYERS[own]:
                wrong.append((relative, included))
    return wrong


class Layers(unittest.TestCase):
    def test_every_folder_is_a_layer(self):
        folders = {p.name for p in SOURCE.iterdir() if p.is_dir()}
        self.assertEqual(folders - LAYERS.keys(), set(), "a new folder of src/ needs its place among the layers")

    def test_includes_run_down(self):
        self.assertEqual(wrong_includes(SOURCE), [])

    def test_an_include_up_is_found(self):
        import tempfile
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            (root / "paths").mkdir()
            (root / "rows").mkdir()
            (root / "csv").mkdir()
            (root / "paths" / "a.hpp").write_text('#include "rows/b.hpp"\n')
            (root / "csv" / "c.cpp").write_text('#include "rows/b.hpp"\n#include "paths/a.hpp"\n#include "csv/d.hpp"\n')
            self.assertEqual(wrong_includes(root), [("csv/c.cpp", "rows/b.hpp"), ("paths/a.hpp", "rows/b.hpp")])


if __name__ == "__main__":
    sys.exit(unittest.main())
