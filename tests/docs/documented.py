"""Reads documented_lines.tsv, the one list of the documented input lines and
their output lines (its header tells the format)."""

import os
import re
from dataclasses import dataclass

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "documented_lines.tsv")

ESCAPES = {"t": b"\t", "r": b"\r", "v": b"\v", "f": b"\f", "0": b"\0", "\\": b"\\"}
EMPTY_LINE = "an empty line"


@dataclass(frozen=True)
class Case:
    input: bytes
    output: bytes
    shown_input: str   # as the tables show it: the line itself, or its description
    shown_output: str


def unescape(field):
    data = bytearray()
    i = 0
    while i < len(field):
        if field[i] != "\\":
            data += field[i].encode()
            i += 1
        elif field[i + 1:i + 2] == "x" and re.fullmatch(r"[0-9a-fA-F]{2}", field[i + 2:i + 4]):
            data.append(int(field[i + 2:i + 4], 16))
            i += 4
        elif field[i + 1:i + 2] in ESCAPES:
            data += ESCAPES[field[i + 1]]
            i += 2
        else:
            raise ValueError(f"unknown escape in {field!r}")
    return bytes(data)


def read(path=PATH):
    """The cases in the file's order."""
    cases = []
    with open(path, encoding="utf-8", newline="\n") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            fields = line.split("\t")
            if not 2 <= len(fields) <= 4:
                raise ValueError(f"{path}:{number}: {len(fields)} fields, not 2 to 4")
            data, converted = unescape(fields[0]), unescape(fields[1])
            shown_input = fields[2] if len(fields) > 2 else fields[0]
            shown_output = fields[3] if len(fields) > 3 else fields[1] or EMPTY_LINE
            cases.append(Case(data, converted, shown_input.replace("`", ""),
                              shown_output.replace("`", "")))
    return cases
