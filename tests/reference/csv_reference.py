#!/usr/bin/env python3
"""sparsify-csv as a plain reading of its rules: what it must write, its exit
status, and its message, for a table and a command line. Written for
clarity, not speed, and sharing nothing with the program, so that the
differential test (tests/csv/csv_differential_test.py) can hold one against
the other.

    python3 csv_reference.py [OPTIONS] INPUT

runs it as the program would, on a file or standard input (-), writing to
standard output.

The rules, as this reading takes them:
- Lines end at \\n, and a \\r before it is dropped (the last line's too, when
  it has no \\n). A UTF-8 byte order mark at the very start is not part of
  the table. Lines of spaces and tabs alone are skipped, but counted. Where
  the first \\r or \\n is a \\r with no \\n after it, every \\r, \\r\\n and \\n
  ends a line.
- Before the table is set up: a line showing UTF-16 or UTF-32 (a byte order
  mark opening line 1, or a NUL byte) stops the run; line 1 being "sep=C"
  (C one of , ; | tab) names the delimiter, unless -d does or C is a comma
  under --decimal=,; then --skip-lines=N leaves out N lines. A line whose
  first non-blank character is --comment's is left out anywhere.
- Without -d, the first non-blank line's most frequent of , tab ; | outside
  double quotes is the delimiter (a tie goes to the first of that order; the
  comma does not count under --decimal=,); without any, runs of blanks.
- A field that starts with " runs to the closing ", "" in it standing for ".
  Blanks (spaces and tabs, less the delimiter itself) around a field are not
  part of it. A record is a line, and where a quote is open at its end,
  the lines after it up to the one that closes the quote, joined by their
  line breaks (a \r before a \n inside quotes kept); blank and comment
  lines inside it are its text. The first record is the first line and as
  many after it as the set-up needs to close every quote. A quote open at
  the end of the table (the rest of it the record), or more than blanks
  between a closing quote and the next delimiter, is an error; the open
  quote's message shows the text from the quote to the end of its line.
  A record's messages name its first line.
- Every line has the first line's number of fields.
- The first line is a header (--header), data (--no-header), or else a
  header when one of its fields is neither a number nor a missing marker
  (under --classes, the label's field aside, where the label is first,
  last or a number), or when its fields are 0, 1, ..., N-1 or 1, 2, ..., N
  in order (N >= 3); a warning tells of the second.
- The label is first, last, a column number from 1 or a header name; --skip
  takes numbers, ranges a-b and names; the rest are the features, numbered
  from 1, or from 0 with --index-base=0. A column that the table lacks, a name held twice and a skipped
  label are usage errors.
- --categorical takes columns as --skip does: each distinct text of them (by
  its column) is a feature of its own with the value 1, numbered after the
  numeric features in order of first appearance; a missing one gives no
  entry. A line's categories come after its numeric features, in the order
  of their numbers. The label, the query id, the weight or a skipped column
  among them is a usage error.
- A number matches the grammar below with the chosen point; its value is the
  nearest double, which must be finite. It is written as %.Ng, or as its own
  text with the point made '.'. A feature whose value is 0 gives no entry
  unless zeros are kept; a missing one never gives an entry; anything else in
  a feature column is an error, and so is a label that is missing (unless
  --missing-label=drop: then the line, its other fields checked, gives no
  output, and a note after the run counts such lines), or text without
  --classes. With --classes every label is a class name, numbered by
  the class file's lines, then by first appearance; the file is written when
  the run succeeds. Two names that are numbers of one exact value (1, 1.0,
  1e0, 01, and quoted too) are one class, named as first seen; a number
  whose exponent has more than 18 digits compares as text.
- --features=FILE: the feature map, a line "INDEX\tNAME\tTYPE" a feature,
  INDEX from the index base, TYPE q, int (every value of the column a whole
  number) or i (a category, named COLUMN=TEXT). Where FILE exists, the
  table's numeric features must be its first ones, by name and in order;
  its categories keep their numbers, a new one is added after them, left
  out (--unknown=drop) or an error (--unknown=error). FILE is written with
  every feature when the run succeeds.
- On a failure the output holds the whole lines before the failing one.
"""

import decimal
import math
import re
import sys

BYTE_ORDER_MARK = b"\xef\xbb\xbf"

MISSING = {b"", b"NA", b"N/A", b"n/a", b"NaN", b"nan", b"-NaN", b"-nan", b"NULL", b"null",
           b"None", b"<NA>", b"#N/A", b"#N/A N/A", b"#NA", b"-1.#IND", b"-1.#QNAN", b"1.#IND",
           b"1.#QNAN", b"?"}

NUMBER = {point: re.compile(rb"[+-]?([0-9]+(P[0-9]*)?|P[0-9]+)([eE][+-]?[0-9]+)?".replace(b"P", re.escape(point)))
          for point in (b".", b",")}

DETECTED = [b",", b"\t", b";", b"|"]  # in the order that breaks ties
BLANK = b" "  # the delimiter "runs of spaces and tabs"

USAGE = 2
FAILURE = 1


class Failure(Exception):
    """The run stops: `message` follows "sparsify-csv: " on standard error;
    a usage error is followed by the usage text."""

    def __init__(self, message, usage=False):
        super().__init__(message)
        self.message = message
        self.usage = usage


def is_number(text, point):
    return NUMBER[point].fullmatch(text) is not None


def is_missing(text):
    return text in MISSING


BOOLEANS = {b"True": b"1", b"TRUE": b"1", b"true": b"1", b"False": b"0", b"FALSE": b"0", b"false": b"0"}


def shown(text):
    """A text of the table as a message shows it: each control byte but the
    tab as an escape, \\r for a CR and \\xHH for the others."""
    escaped = b"".join(b"\\r" if c == 13 else b"\\x%02x" % c if (c < 32 and c != 9) or c == 127 else bytes([c]) for c in text)
    return escaped.decode("utf-8", "surrogateescape")


# ---------------------------------------------------------------- lines


def table_lines(data):
    """(line number, text) for every line, blank ones included."""
    if data.startswith(BYTE_ORDER_MARK):
        data = data[len(BYTE_ORDER_MARK):]
    first_break = re.search(rb"[\r\n]", data)
    if first_break and first_break[0] == b"\r" and data[first_break.end():first_break.end() + 1] not in (b"\n", b""):
        data = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n")
    pieces = data.split(b"\n")
    if pieces[-1] == b"":  # the text after the last \n, when there is none
        pieces.pop()
    for number, text in enumerate(pieces, 1):
        cr = text.endswith(b"\r")
        if cr:
            text = text[:-1]
        yield number, text, cr


def is_blank_line(text):
    return all(c in b" \t" for c in text)


def first_non_blank(text):
    stripped = text.lstrip(b" \t")
    return stripped[:1]


def wide_encoding(line, number):
    """The encoding, as iconv names it, that a line read before the table
    is set up shows where it is UTF-16 or UTF-32, or None."""
    if number == 1:
        for mark, name in ((b"\xff\xfe\0\0", "UTF-32LE"), (b"\0\0\xfe\xff", "UTF-32BE"),
                           (b"\xff\xfe", "UTF-16LE"), (b"\xfe\xff", "UTF-16BE")):
            if line.startswith(mark):
                return name
    if b"\0" not in line:
        return None
    head = line[:4]
    if number == 1:
        if len(head) == 4 and head[0] != 0 and head[1:] == b"\0\0\0":
            return "UTF-32LE"
        if len(head) == 4 and head[:3] == b"\0\0\0" and head[3] != 0:
            return "UTF-32BE"
        return "UTF-16BE" if line.index(b"\0") % 2 == 0 else "UTF-16LE"
    # Past line 1 a line starts after the \n of the one before, whose NUL
    # follows it in little-endian text.
    if len(head) == 4 and head[:3] == b"\0\0\0" and head[3] != 0:
        return "UTF-32LE"
    return "UTF-16LE"


def shell_word(name):
    if name and re.fullmatch(r"[A-Za-z0-9_./+,:=@%-]+", name) and not name.startswith("-"):
        return name
    return "'" + name.replace("'", "'\\''") + "'"


def encoding_failure(encoding, options):
    little = encoding.endswith("LE")
    words = encoding[:-2] + (" (little-endian)" if little else " (big-endian)")
    command = f"iconv -f {encoding} -t UTF-8"
    name = options["input"]
    if name != "-":
        slash = name.rfind("/")
        dot = name.rfind(".")
        if dot > 0 and dot > slash + 1:
            converted = name[:dot] + "-utf8" + name[dot:]
        else:
            converted = name + "-utf8"
        command += f" {shell_word(name)} > {shell_word(converted)}"
    return Failure(f"{options['where']}: the table is {words}; convert it to UTF-8 first: {command}")


SEP_DELIMITERS = {b"sep=,": b",", b"sep=;": b";", b"sep=|": b"|", b"sep=\t": b"\t"}


def detect_delimiter(line, point):
    counts = {d: 0 for d in DETECTED}
    quoted = False
    for i in range(len(line)):
        c = line[i:i + 1]
        if c == b'"':
            quoted = not quoted
        elif not quoted and c in counts:
            counts[c] += 1
    if point == b",":
        counts[b","] = 0
    best = None
    for d in DETECTED:
        if counts[d] > 0 and (best is None or counts[d] > counts[best]):
            best = d
    return BLANK if best is None else best


def candidate_counts(line):
    """How often each of , tab ; | stands in the line outside double quotes."""
    counts = {d: 0 for d in DETECTED}
    quoted = False
    for c in line:
        c = bytes([c])
        if c == b'"':
            quoted = not quoted
        elif not quoted and c in counts:
            counts[c] += 1
    return counts


def delimiter_word(d):
    return "tab" if d == b"\t" else d.decode()


def delimiter_count(d, count):
    if d == b"\t":
        return f"{count} tab" if count == 1 else f"{count} tabs"
    return f'{count} "{d.decode()}"'


def check_delimiter(line, table, options):
    """A delimiter that the first line lacks, where another of , tab ; |
    stands on it, so that the line would be one field holding text: -d
    given, or under --decimal=, the blanks that detection falls back on."""
    given = options["delimiter"] is not None and options["delimiter"] != BLANK
    if not given and not (options["delimiter"] is None and table.delimiter == BLANK and table.point == b","):
        return
    counts = candidate_counts(line)
    if table.delimiter in counts and counts[table.delimiter] > 0:
        return
    others = [d for d in DETECTED if d != table.delimiter and counts[d] > 0]
    if not others:
        return
    found = max(others, key=lambda d: (counts[d], -DETECTED.index(d)))
    # The line read with that delimiter: a second field, or a lone number or
    # missing value (a table of one column), is no sign of a wrong one.
    fields = field_texts(line, table)
    try:
        first = next(fields)
    except Failure:
        first = None
    if first is not None:
        try:
            next(fields)
            return
        except StopIteration:
            pass
        except Failure:
            return
        if is_number(first, table.point) or is_missing(first):
            return
    what = delimiter_count(found, counts[found])
    comma_table = found == b"," and table.point == b","
    if not given:
        advice = "for a comma-separated table, leave --decimal=, out" if comma_table else f"give -d {delimiter_word(found)}"
        raise Failure(f"--decimal=,: the first line holds {what} and no other delimiter, so that each line would be one field; "
                      f"{advice}", usage=True)
    lacked = "no tab" if table.delimiter == b"\t" else f'no "{table.delimiter.decode()}"'
    advice = ("for a comma-separated table, leave out -d and --decimal=," if comma_table
              else f"give -d {delimiter_word(found)} or leave -d out")
    raise Failure(f"--delimiter={options['delimiter_word']}: the first line holds {lacked} but {what}; {advice}", usage=True)


# ---------------------------------------------------------------- fields


class Table:
    def __init__(self):
        self.delimiter = None
        self.point = b"."
        self.names = []    # the header's, or none
        self.count = None  # fields on every line, once the first line is read
        self.line = 0
        self.dropped = 0   # lines left out for their missing label
        # R's write.table layout: each line's first field is a row name,
        # left out; the columns after it are numbered from 0 as the header's.
        self.row_names = False


def column_words(table, index):
    """'column N', with the header's name for it where there is one."""
    if index < 0:
        return "the row name"
    text = f"column {index + 1}"
    if index < len(table.names) and table.names[index] != b"":
        text += f" ({shown(table.names[index])})"
    return text


def field_failure(table, index, what, kind=None):
    failure = (kind or Failure)(f"{table.where}:{table.line}: {column_words(table, index)}: {what}")
    return failure


class OpenQuote(Failure):
    pass


def opens_quote(text, table):
    """Whether the rules, splitting `text`, come to a quote open at its end
    before any other fault."""
    try:
        for _ in field_texts(text, table):
            pass
    except OpenQuote:
        return True
    except Failure:
        return False
    return False


def quoted_field(line, quote, table, index):
    """Reads the quoted field whose opening quote is at `quote`: its text,
    and where the text after its closing quote starts."""
    text = b""
    i = quote + 1
    while True:
        close = line.find(b'"', i)
        if close < 0:
            # Up to the end of its line: a CR before that line's LF is part
            # of the line end, and a CR at the end of the table is text (the
            # last line's own CR is gone already).
            rest = line[quote:].split(b"\n")[0]
            if b"\n" in line[quote:] and rest.endswith(b"\r"):
                rest = rest[:-1]
            raise field_failure(table, index, f"the quote that opens {shown(rest)} is still open at the end of the table", OpenQuote)
        if line[close + 1:close + 2] == b'"':
            text += line[i:close + 1]
            i = close + 2
            continue
        text += line[i:close]
        return text, close + 1


def skip(line, i, blanks):
    while i < len(line) and line[i:i + 1] in blanks:
        i += 1
    return i


def to_line_end(line, start, fault):
    """The record's text from `start` to the end of the line that holds
    `fault`: a first record may go on past it, where an earlier guess of
    the delimiter kept a quote open."""
    end = line.find(b"\n", fault)
    return line[start:] if end < 0 else line[start:end]


def field_texts(line, table):
    """The line's fields, unquoted and trimmed, one at a time; raises at
    the first the rules cannot split."""
    d = table.delimiter
    count = -1 if table.row_names else 0  # fields so far, after the row name
    if d == BLANK:
        blanks = (b" ", b"\t")
        i = skip(line, 0, blanks)
        start = 0  # the message about text after a quote shows the line from here
        while i < len(line):
            if line[i:i + 1] == b'"':
                text, after = quoted_field(line, i, table, count)
                if after < len(line) and line[after:after + 1] not in blanks:
                    raise field_failure(table, count, f"text after the closing quote in {shown(to_line_end(line, start, after))}")
                end = after
            else:
                end = i
                while end < len(line) and line[end:end + 1] not in blanks:
                    end += 1
                text = line[i:end]
            yield text
            count += 1
            i = start = skip(line, end, blanks)
    else:
        # The delimiter itself is never a blank around a field.
        blanks = tuple(b for b in (b" ", b"\t") if b != d)
        start = 0
        while True:
            i = skip(line, start, blanks)
            if line[i:i + 1] == b'"':
                text, after = quoted_field(line, i, table, count)
                end = skip(line, after, blanks)
                if end < len(line) and line[end:end + 1] != d:
                    raise field_failure(table, count, f"text after the closing quote in {shown(to_line_end(line, start, end))}")
            else:
                end = line.find(d, i)
                if end < 0:
                    end = len(line)
                text = line[i:end]
                while text and text[-1:] in blanks:
                    text = text[:-1]
            yield text
            count += 1
            if end == len(line):
                break
            start = end + 1


def count_failure(table, count):
    if table.row_names:
        return Failure(f"{table.where}:{table.line}: {count + 1} {'field' if count == 0 else 'fields'}, "
                       f"where the first data line has {table.count + 1} (a row name and {columns(table.count)})")
    return Failure(f"{table.where}:{table.line}: {count} {'field' if count == 1 else 'fields'}, "
                   f"where the first line has {table.count}")


def split_fields(line, table):
    """The first line's fields."""
    return list(field_texts(line, table))


# ---------------------------------------------------------------- columns


def columns(count):
    return "1 column" if count == 1 else f"{count} columns"


def option_failure(option, word, what):
    return Failure(f"{option}={word}: {what}", usage=True)


def list_entry_name(word):
    """The name a whole double-quoted entry of a list holds ("" for "), or
    None."""
    quoted = re.fullmatch(r'"((?:[^"]|"")*)"', word, re.S)
    return quoted.group(1).replace('""', '"') if quoted else None


def column_target(word, in_list):
    """("number", N) or ("name", TEXT) for a column word: "name:TEXT" and,
    in a list, a quoted entry are names whatever they hold."""
    if in_list and list_entry_name(word) is not None:
        return "name", list_entry_name(word)
    if word.startswith("name:"):
        return "name", word[len("name:"):]
    if re.fullmatch(r"[0-9]+", word):
        return "number", int(word)
    return "name", word


def names_a_column(options):
    """Whether --label, --qid, --weight or an entry of --skip or
    --categorical is a header name."""
    words = [w for w in (options["label"], options.get("qid"), options.get("weight")) if w is not None]
    return (any(w not in ("first", "last") and column_target(w, False)[0] == "name" for w in words)
            or any(column_target(w, True)[0] == "name" and not is_range(w)
                   for w in options["skip"] + (options.get("categorical") or [])))


def unquoted_name(text):
    """A name without one pair of quotes (single or double) around it."""
    if len(text) >= 2 and text[:1] == text[-1:] and text[:1] in (b'"', b"'"):
        return text[1:-1]
    return text


def folded(text):
    return unquoted_name(text).lower()


def no_column(table, shown_text, name=None):
    """The message of a column the table lacks: its header's names, up to
    20, and the one the given name differs from only in letter case or by
    quotes around it; or, for a name, that there is no header."""
    if name is not None and not table.names:
        return f'the table has no header, so no column "{shown_text}"; give its number (it has {columns(table.count)})'
    if not table.names:
        return f'the table has no column "{shown_text}" (it has {columns(table.count)})'
    listed = ", ".join(f'"{shown(n)}"' for n in table.names[:20]) + (", ..." if len(table.names) > 20 else "")
    text = f'the table has no column "{shown_text}" (it has {columns(table.count)}: {listed}'
    if name is not None:
        near = next((n for n in table.names if n and folded(n) == folded(name)), None)
        if near is not None:
            if near.lower() == name.lower():
                how = "in letter case"
            elif unquoted_name(near) == unquoted_name(name):
                how = "by the quotes around it"
            else:
                how = "in letter case and by the quotes around it"
            text += f'; "{shown(near)}" differs only {how}'
    return text + ")"


def find_column(word, table, option, in_list=False):
    """The field index, counted from 0, that a column number or a header
    name picks."""
    kind, target = column_target(word, in_list)
    if kind == "number":
        if not 1 <= target <= table.count:
            raise option_failure(option, word, no_column(table, word))
        return target - 1
    name = target.encode("utf-8", "surrogateescape")
    found = [i for i, n in enumerate(table.names) if n == name]
    if not found:
        raise option_failure(option, word, no_column(table, shown(name), name))
    if len(found) > 1:
        raise option_failure(option, word, f'the header names more than one column "{target}"; give its number')
    return found[0]


def is_range(word):
    bounds = re.fullmatch(r"([0-9]+)-([0-9]+)", word)
    return bool(bounds and int(bounds[1]) >= 1 and int(bounds[2]) >= 1)


def pick_column(word, table, option):
    if word == "first":
        return 0
    if word == "last":
        return table.count - 1
    return find_column(word, table, option)


def picked_fields(word, table, option):
    """The fields, counted from 0, that an entry of --skip or --categorical
    picks: a range a-b of column numbers, or a column number or name."""
    if is_range(word):
        first, last = (int(b) for b in word.split("-"))
        if first > last or last > table.count:
            raise option_failure(option, word, no_column(table, word))
        return range(first - 1, last)
    return [find_column(word, table, option, True)]


def resolve_columns(table, label_word, skip_words, base, qid_word=None, weight_word=None, categorical_words=()):
    """The label's field and, for each field, its feature number (None for
    the label, the query id, the weight, the categorical and the skipped
    ones); then the query id's and the weight's fields (None where not
    given), and the categorical fields."""
    label = pick_column(label_word, table, "--label")
    qid = weight = None
    if qid_word is not None:
        qid = pick_column(qid_word, table, "--qid")
        if qid == label:
            raise option_failure("--qid", qid_word, "the label's column cannot be the query id")
    if weight_word is not None:
        weight = pick_column(weight_word, table, "--weight")
        if weight == label:
            raise option_failure("--weight", weight_word, "the label's column cannot be the weight")
        if weight == qid:
            raise option_failure("--weight", weight_word, "the query id's column cannot be the weight")
    skipped = set()
    for word in skip_words:
        picked = picked_fields(word, table, "--skip")
        for field, role in ((label, "the label's"), (qid, "the query id's"), (weight, "the weight's")):
            if field in picked:
                raise option_failure("--skip", word, f"{role} column cannot be left out")
        skipped.update(picked)
    categorical = set()
    for word in categorical_words:
        picked = picked_fields(word, table, "--categorical")
        for field in picked:
            for taken, role in ((label, "the label's"), (qid, "the query id's"), (weight, "the weight's")):
                if field == taken:
                    raise option_failure("--categorical", word, f"{role} column cannot be categorical")
            if field in skipped:
                raise option_failure("--categorical", word, "a column left out cannot be categorical")
        categorical.update(picked)
    features = []
    number = base - 1
    for i in range(table.count):
        if i in (label, qid, weight) or i in skipped or i in categorical:
            features.append(None)
        else:
            number += 1
            features.append(number)
    return label, features, qid, weight, categorical


# ---------------------------------------------------------------- values


def skip_word(table, index):
    """How the message tells the user to leave the column out: by its header
    name where --skip would take that name as one and find this column
    alone, and the message shows it as it is; by its number otherwise."""
    name = table.names[index] if index < len(table.names) else b""
    if (name and b"," not in name and re.fullmatch(rb"[0-9-]+", name) is None and table.names.count(name) == 1
            and shown(name) == name.decode("utf-8", "surrogateescape")):
        return shown(name)
    return str(index + 1)


def value_text(text, table, index, precision):
    """A number's output text, and whether its value is zero."""
    plain = text.replace(b",", b".")  # a ',' in a number is the chosen point
    value = float(plain)
    if math.isinf(value):
        raise field_failure(table, index, f"{shown(text)} is too large for a double")
    written = plain if precision == "keep" else b"%.*g" % (precision, value)
    return written, value == 0


# A number with thousands separators: 1 to 3 digits, then groups of a
# separator and exactly 3 digits, then the other mark and digits at most.
GROUPED = [re.compile(rb"[+-]?[0-9]{1,3}(" + re.escape(separator) + rb"[0-9]{3})+(" + re.escape(point) + rb"[0-9]+)?")
           for separator, point in ((b",", b"."), (b".", b","))]

DECIMAL_COMMA_HINT = " (for a decimal comma, use --decimal=, with a delimiter other than ,)"
THOUSANDS_HINT = " (it looks like a number with thousands separators, which are not read: write the numbers without them)"


def number_hint(text, table):
    """The words that a text's shape adds where a number should be."""
    if any(g.fullmatch(text) for g in GROUPED):
        return THOUSANDS_HINT
    if table.point == b"." and b"," in text and is_number(text, b","):
        return DECIMAL_COMMA_HINT
    return ""


def class_value(name, point):
    """A class name's exact value, where it is a number whose exponent has
    18 digits at most: (negative, significant digits, power of ten of the
    last); None for a name compared as text."""
    if not is_number(name, point):
        return None
    parts = re.fullmatch(rb"([+-]?)([0-9]*)(?:P([0-9]*))?(?:[eE]([+-]?)0*([0-9]*))?".replace(b"P", re.escape(point)), name)
    sign, whole, fraction, exponent_sign, exponent = parts.groups(b"")
    if len(exponent) > 18:
        return None
    # The value as its significant digits and the power of ten of the last.
    digits = (whole + fraction).lstrip(b"0")
    power = int(exponent or b"0") * (-1 if exponent_sign == b"-" else 1) - len(fraction)
    if not digits:
        return (False, b"", 0)
    power += len(digits) - len(digits.rstrip(b"0"))
    return (sign == b"-", digits.rstrip(b"0"), power)


def same_class(a, b, point):
    """Whether two class names are one class: two numbers of one exact
    value, or one text."""
    x, y = class_value(a, point), class_value(b, point)
    if x is None or y is None:
        return x is None and y is None and a == b
    return x == y


def label_text(text, table, index, options, classes):
    """The label's output text, or None where it is missing and the line is
    left out (--missing-label=drop)."""
    if is_missing(text):
        if options["missing_label"] == "drop":
            return None
        what = "the label is missing"
        if index < len(table.names) and table.names[index] == b"":
            what += ", and the header has no name for its column"
            if index + 1 == table.count and index > 0:
                what += (": each line seems to end in a delimiter, which makes an empty last column; "
                         f"for the label in column {index}, use --label={index}")
        raise field_failure(table, index, what)
    if classes is not None:
        number = next((i for i, name in enumerate(classes) if same_class(name, text, table.point)), None)
        if number is None:
            classes.append(text)
            number = len(classes) - 1
        return b"%d" % number
    if text in BOOLEANS:
        return BOOLEANS[text]
    if not is_number(text, table.point):
        hint = number_hint(text, table)
        if hint:
            raise field_failure(table, index, f'the label "{shown(text)}" is not a number{hint}')
        raise field_failure(table, index, f'the label "{shown(text)}" is not a number; to number class names, use --classes=FILE')
    return value_text(text, table, index, options["precision"])[0]


class TextFault(Exception):
    """A feature that holds text: the line's message names it, and every
    later text column of the line."""

    def __init__(self, index, text):
        super().__init__(index)
        self.index = index
        self.text = text


def is_text(text, table):
    return not is_missing(text) and not is_number(text, table.point) and text not in BOOLEANS


def text_failure(fault, table, later):
    """The message for the text `fault`, `later` the feature columns after it
    on its line that hold text too."""
    what = f'"{shown(fault.text)}" is not a number{number_hint(fault.text, table)}'
    if not later:
        word = skip_word(table, fault.index)
        return field_failure(table, fault.index, f"{what}; to leave the column out, use --skip={word}, or to make its texts features, --categorical={word}")
    columns = [fault.index] + later
    shown_columns = ", ".join(column_words(table, i)[len("column "):] for i in columns)
    words = ",".join(skip_word(table, i) for i in columns)
    return field_failure(table, fault.index, f"{what}; columns {shown_columns} hold text on this line: to leave them out, "
                                             f"use --skip={words}, or to make their texts features, --categorical={words}")


def feature_entry(text, number, table, index, options):
    """' INDEX:VALUE', or b'' for no entry."""
    if is_missing(text):
        return b""
    if text in BOOLEANS:
        return b" %d:%s" % (number, BOOLEANS[text]) if BOOLEANS[text] == b"1" or options["keep_zeros"] else b""
    if not is_number(text, table.point):
        raise TextFault(index, text)
    written, zero = value_text(text, table, index, options["precision"])
    if zero and not options["keep_zeros"]:
        return b""
    return b" %d:%s" % (number, written)


def weight_text(text, table, index, options):
    """A weight: a number not below zero (-0 is none below it)."""
    if is_missing(text):
        raise field_failure(table, index, "the weight is missing")
    if not is_number(text, table.point):
        raise field_failure(table, index, f'the weight "{shown(text)}" is not a number of 0 or more')
    written, zero = value_text(text, table, index, options["precision"])
    if text.startswith(b"-") and not zero:
        raise field_failure(table, index, f'the weight "{shown(text)}" is not a number of 0 or more')
    return written


def qid_text(text, table, index, query, ended):
    """A query id: digits alone, written without leading zeros; a query
    that an earlier line ended cannot come again."""
    if is_missing(text):
        raise field_failure(table, index, "the query id is missing")
    if re.fullmatch(rb"[0-9]+", text) is None:
        raise field_failure(table, index, f'the query id "{shown(text)}" is not a whole number of digits alone')
    digits = text.lstrip(b"0") or b"0"
    if (query is None or query[0] != digits) and digits in ended:
        raise field_failure(table, index, f"query {digits.decode()} comes again after another query (its last record is on "
                                          f"line {ended[digits]}); the records of one query must stand together")
    return digits


# ---------------------------------------------------------------- the feature map

MAP_ESCAPES = {b"\t": b"\\t", b"\n": b"\\n", b"\r": b"\\r", b"\\": b"\\\\"}


def column_label(table, index):
    return table.names[index] if index < len(table.names) else str(index + 1).encode()


def map_name(text):
    """A name as the map's line holds it; a backslash before anything but
    t, n, r or a backslash is itself."""
    return re.sub(rb"\\([tnr\\])", lambda m: {b"t": b"\t", b"n": b"\n", b"r": b"\r", b"\\": b"\\"}[m[1]], text)


def feature_map(text, base, name):
    """The features (name, type) of a map file's bytes; raises Failure for
    a line it cannot take."""
    features = []
    if text.startswith(BYTE_ORDER_MARK):
        text = text[len(BYTE_ORDER_MARK):]
    lines = text.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if line.endswith(b"\r"):
            line = line[:-1]
        line = line.strip(b" \t")
        if not line:
            continue
        expected = base + len(features)
        parts = line.split(b"\t")
        if len(parts) != 3 or parts[0] != str(expected).encode() or parts[2] not in (b"q", b"int", b"i"):
            raise Failure(f'{name}:{number}: "{shown(line)}" is no feature line "{expected}<TAB>NAME<TAB>TYPE" (TYPE q, int or i)')
        features.append((map_name(parts[1]), parts[2].decode()))
    return features


def map_text(features, base):
    return b"".join(b"%d\t%s\t%s\n" % (base + i, re.sub(rb"[\t\n\r\\]", lambda m: MAP_ESCAPES[m[0]], name), kind.encode())
                    for i, (name, kind) in enumerate(features))


def match_map(table, features, given, categorical, options):
    """Checks the table's numeric features against the map `given`; returns
    the categories it numbers, by (field, text)."""
    name = "--features=" + options["features"]
    base = options["index_base"]
    numeric = [i for i, f in enumerate(features) if f is not None]
    for k, field in enumerate(numeric):
        label = column_label(table, field)
        if k >= len(given):
            many = "feature" if len(given) == 1 else "features"
            raise Failure(f'{name}: feature {base + k} is "{shown(label)}" in the table, and the map has {len(given)} {many}')
        if given[k][1] == "i" or given[k][0] != label:
            raise Failure(f'{name}: feature {base + k} is "{shown(given[k][0])}" in the map, "{shown(label)}" in the table')
    known = {}
    for k in range(len(numeric), len(given)):
        entry, kind = given[k]
        if kind != "i":
            many = "numeric feature" if len(numeric) == 1 else "numeric features"
            raise Failure(f'{name}: feature {base + k} is "{shown(entry)}" in the map, and the table has {len(numeric)} {many}')
        owners = [i for i in sorted(categorical) if entry.startswith(column_label(table, i) + b"=")]
        if owners:
            owner = max(owners, key=lambda i: (len(column_label(table, i)), -i))
            known.setdefault((owner, entry[len(column_label(table, owner)) + 1:]), base + k)
    return known


def is_whole(text):
    if text in BOOLEANS:
        return True  # 1 or 0
    value = decimal.Decimal(text.replace(b",", b".").decode())
    return value == value.to_integral_value()


def final_map(table, features, given, whole, categories_added):
    made = []
    numeric = [i for i, f in enumerate(features) if f is not None]
    for k, field in enumerate(numeric):
        if k < len(given):
            made.append((given[k][0], "int" if given[k][1] == "int" and whole[field] else "q"))
        else:
            made.append((column_label(table, field), "int" if whole[field] else "q"))
    made += given[len(numeric):]
    made += [(column_label(table, field) + b"=" + text, "i") for field, text in categories_added]
    return made


# ---------------------------------------------------------------- the run


def row_index_warning(start, count, label):
    counted = f"the first {count} records" if count >= 100 else f"all {count} records"
    writer = "pandas' to_csv()" if start == 0 else "R's write.csv()"
    what = ("no label; give the label's column with --label=COL, and --skip=1" if label
            else "no feature (on sorted data it gives the label away); to leave it out, use --skip=1")
    return (f"column 1 has no name and counts {start}, {start + 1}, {start + 2}, ... over {counted}: a row index, "
            f"as {writer} writes it, is {what}")


def table_warnings(records, featured, index_values, label_first, added_classes, numbered_header, classes):
    """The warnings of a run that converted the whole table: `index_values`
    the texts of column 1 on the first 100 records, where the header leaves
    it without a name and it is not skipped (else None); `numbered_header`
    the line and the field count of a header detected as 1, 2, ..., N."""
    warnings = []
    if numbered_header is not None:
        line, count = numbered_header
        warnings.append(f"line {line} holds the numbers 1 to {count} in order and is read as a header of column numbers; "
                        "if it is a record, use --no-header")
    if index_values is not None and len(index_values) >= 3 and index_values[0] in (b"0", b"1"):
        start = int(index_values[0])
        if all(v == str(start + i).encode() for i, v in enumerate(index_values)):
            warnings.append(row_index_warning(start, len(index_values), label_first))
    if records >= 1000 and not featured:
        warnings.append(f"none of the {records} records has a feature: each value is missing, or a zero left out; "
                        "check the delimiter, --label and --skip")
    for number, name in enumerate(classes or []):
        if name in BOOLEANS and BOOLEANS[name] != b"%d" % number:
            warnings.append(f"the class \"{shown(name)}\" is number {number}, in order of first appearance, not "
                            f"{BOOLEANS[name].decode()}; without --classes, True and False are the labels 1 and 0")
            break
    if added_classes is not None and records >= 100 and added_classes == records:
        warnings.append(f"each of the {records} records has a class of its own, which no learner learns from; "
                        "check --label and the delimiter")
    return warnings


def detect_header(fields, point, options):
    """Whether a first line is a header, without --header or --no-header: a
    field of text, less the label's under --classes where the label is
    first, last or a number; or the numbers 0, 1, ..., N-1 or 1, 2, ..., N in
    order, N >= 3."""
    deciding = list(range(len(fields)))
    label = options["label"]
    if options["classes"] is not None:
        if label == "first":
            deciding.remove(0)
        elif label == "last":
            deciding.remove(len(fields) - 1)
        elif re.fullmatch(r"[0-9]+", label) and 1 <= int(label) <= len(fields):
            deciding.remove(int(label) - 1)
    if any(not is_number(fields[i], point) and not is_missing(fields[i]) and fields[i] not in BOOLEANS for i in deciding):
        return True
    return counts_columns(fields, 0) or counts_columns(fields, 1) or names_a_column(options)


def counts_columns(fields, start):
    """Whether three fields or more are the numbers start, start + 1, ..."""
    return len(fields) >= 3 and fields == [b"%d" % (start + i) for i in range(len(fields))]


def convert_table(data, options, classes, out, given=None, made=None):
    """Appends the output lines to `out`; raises Failure at the first fault.
    Returns the warnings and the count of lines left out for their missing
    label. With `given`, the feature map read (a list, maybe empty), `made`
    gets the map of the output's features, where the table is set up."""
    table = Table()
    table.where = options["where"]
    table.point = options["decimal"]
    table.first_marked = False
    try:
        return convert_lines(data, options, classes, out, table, given, made), table.dropped
    except Failure as failure:
        # A line's failure, where a '#' starts it or the table's first line.
        if (not failure.usage and not options["comment"] and failure.message.startswith(f"{table.where}:{table.line}: ")
                and (table.first_marked or table.failing_marked)):
            failure.message += "; for comment lines, use --comment=#"
        raise


def convert_lines(data, options, classes, out, table, given=None, made=None):
    """Converts the lines; returns the warnings."""
    classes_before = len(classes) if classes is not None else None
    featured = False
    index_values = None
    numbered_header = None
    label = features = qid = weight = None
    categorical = set()
    categories = {}  # (field, text): its feature number
    new_categories = []  # the categories the map lacked, in the order of their numbers
    first_category = None
    known_map = False
    whole = {}
    query = None  # the query whose records are being read, and the line of its last
    ended = {}    # the queries ended before it, each with its last record's line
    sep = None
    skipped = 0
    before_data = False  # after a header, until the first data line
    lines = list(table_lines(data))
    at = 0

    def record(line, cr, first):
        """The record that starts with `line`: joined with the lines after
        it while the quote stays open (or, for the first, while the set-up
        meets an open quote)."""
        nonlocal at
        while at < len(lines) and (first(line) if first else opens_quote(line, table)):
            _, more, more_cr = lines[at]
            line += (b"\r" if cr else b"") + b"\n" + more
            cr = more_cr
            at += 1
        return line

    def set_up_fails_open(line):
        table.delimiter = options["delimiter"] or sep or detect_delimiter(line, table.point)
        return opens_quote(line, table)

    while at < len(lines):
        number, line, cr = lines[at]
        at += 1
        table.line = number
        table.failing_marked = first_non_blank(line) == b"#"
        if table.count is None:
            encoding = wide_encoding(line, number)
            if encoding is not None:
                raise encoding_failure(encoding, options)
            if number == 1 and line in SEP_DELIMITERS:
                sep = SEP_DELIMITERS[line]
                continue
            if skipped < options["skip_lines"]:
                skipped += 1
                continue
        if is_blank_line(line):
            continue
        if options["comment"] and first_non_blank(line) == options["comment"]:
            continue
        if table.count is None:
            table.first_marked = first_non_blank(line) == b"#"
            if sep == b"," and table.point == b",":
                sep = None
            line = record(line, cr, set_up_fails_open)
            table.delimiter = options["delimiter"] or sep or detect_delimiter(line, table.point)
            check_delimiter(line, table, options)
            fields = split_fields(line, table)
            table.count = len(fields)
            header = options["header"]
            if header is None:
                header = detect_header(fields, table.point, options)
                if counts_columns(fields, 1) and not names_a_column(options):
                    numbered_header = (table.line, len(fields))
            if header:
                table.names = fields
            label, features, qid, weight, categorical = resolve_columns(
                table, options["label"], options["skip"], options["index_base"], options["qid"], options["weight"],
                options["categorical"])
            first_category = options["index_base"] + sum(1 for f in features if f is not None)
            if header and table.names[0] == b"" and (label == 0 or features[0] is not None):
                index_values = []
            if given is not None:
                whole = {i: True for i, f in enumerate(features) if f is not None}
                if given:
                    categories = match_map(table, features, given, categorical, options)
                    first_category = options["index_base"] + len(given)
                    known_map = True
            if header:
                before_data = True
                continue
            fields = iter(fields)
        else:
            line = record(line, cr, None)
            if before_data:
                # A header with one name fewer than the first data line's
                # fields: R's write.table, its row names first.
                before_data = False
                try:
                    table.row_names = len(split_fields(line, table)) == table.count + 1
                except Failure:
                    pass
                if table.row_names:
                    index_values = None
            fields = field_texts(line, table)
            if table.row_names:
                next(fields)
        # Field by field in reading order: the first fault fails the line,
        # be it a quote, a field past the first line's count (the rest then
        # only counted, up to one the rules cannot split) or a value.
        written_label = None
        written_weight = written_qid = None
        entries = []
        line_categories = []
        line_new = []  # the categories the line adds, once it is written
        index = 0
        for field in fields:
            if index == table.count:
                extra = 1
                try:
                    for _ in fields:
                        extra += 1
                except Failure:
                    pass
                raise count_failure(table, index + extra)
            if index == label:
                written_label = label_text(field, table, label, options, classes)
            elif index == weight:
                written_weight = weight_text(field, table, index, options)
            elif index == qid:
                written_qid = qid_text(field, table, index, query, ended)
            elif index in categorical:
                if is_missing(field):
                    pass
                elif (index, field) in categories:
                    line_categories.append(categories[(index, field)])
                elif known_map and options["unknown"] == "error":
                    raise field_failure(table, index, f'"{shown(field)}" is no category of the feature map; to leave it out, use --unknown=drop')
                elif not known_map or options["unknown"] == "add":
                    line_categories.append(first_category + len(new_categories) + len(line_new))
                    line_new.append((index, field))
            elif features[index] is not None:
                try:
                    entries.append(feature_entry(field, features[index], table, index, options))
                    if given is not None and whole[index] and not is_missing(field) and not is_whole(field):
                        whole[index] = False
                except TextFault as fault:
                    # The other text columns of the line, up to the first
                    # line's count or a field the rules cannot split.
                    later = []
                    try:
                        for other in fields:
                            index += 1
                            if index == table.count:
                                break
                            if features[index] is not None and is_text(other, table):
                                later.append(index)
                    except Failure:
                        pass
                    raise text_failure(fault, table, later)
            index += 1
        if index != table.count:
            raise count_failure(table, index)
        if written_label is None:
            table.dropped += 1
            continue
        head = written_label
        if written_weight is not None:
            head += b":" + written_weight
        if written_qid is not None:
            head += b" qid:" + written_qid
            if query is not None and query[0] != written_qid:
                ended[query[0]] = query[1]
            query = (written_qid, table.line)
        for category in line_new:
            categories[category] = first_category + len(new_categories)
            new_categories.append(category)
        entries += [b" %d:1" % n for n in sorted(line_categories)]
        out.append(head + b"".join(entries) + b"\n")
        featured = featured or any(entries)
        if index_values is not None and len(index_values) < 100:
            index_values.append(next(field_texts(line, table)))
    if given is not None and features is not None:
        made[:] = final_map(table, features, given, whole, new_categories)
    added = len(classes) - classes_before if classes is not None else None
    return table_warnings(len(out), featured, index_values, label == 0, added, numbered_header, classes)


def option_values(args):
    """The options and file names of a command line, as sparsify-csv takes
    them; raises Failure for a usage error."""
    options = {"delimiter": None, "header": None, "label": "first", "skip": [], "decimal": b".",
               "keep_zeros": False, "precision": 6, "classes": None, "index_base": 1,
               "qid": None, "weight": None, "comment": None, "skip_lines": 0, "quiet": False,
               "missing_label": "error", "categorical": [], "features": None, "unknown": "add"}
    names = []
    valued = {"-d": "delimiter", "-l": "label", "-s": "skip", "-z": "zeros", "-p": "precision",
              "--delimiter": "delimiter", "--label": "label", "--skip": "skip", "--zeros": "zeros",
              "--precision": "precision", "--decimal": "decimal", "--classes": "classes",
              "--index-base": "index_base", "--qid": "qid", "--weight": "weight",
              "--comment": "comment", "--skip-lines": "skip_lines",
              "--missing-label": "missing_label", "-c": "categorical", "--categorical": "categorical",
              "--features": "features", "--unknown": "unknown"}
    i = 0
    while i < len(args):
        arg = args[i]
        i += 1
        if arg == "-" or not arg.startswith("-"):
            names.append(arg)
            continue
        if arg in ("--header", "--no-header"):
            options["header"] = arg == "--header"
            continue
        if arg in ("-q", "--quiet"):
            options["quiet"] = True
            continue
        if arg.startswith("--") and "=" in arg:
            option, value = arg.split("=", 1)
        elif arg in valued:
            if i == len(args):
                raise Failure(f"{arg} needs a value", usage=True)
            option, value = arg, args[i]
            i += 1
        elif arg[:2] in valued and not arg.startswith("--"):
            option, value = arg[:2], arg[2:]
        else:
            raise Failure(f"{arg}: no such option", usage=True)
        if option not in valued:
            raise Failure(f"{arg}: no such option", usage=True)
        key = valued[option]
        if key == "delimiter":
            words = {",": b",", ";": b";", "|": b"|", "tab": b"\t", "\t": b"\t", "blank": BLANK}
            if value not in words:
                raise Failure(f"--delimiter={value}: the delimiter is one of , ; | tab blank", usage=True)
            options["delimiter"] = words[value]
            options["delimiter_word"] = value
        elif key == "label":
            options["label"] = value
        elif key in ("skip", "categorical"):
            # Split at the commas outside double quotes.
            words, word, quoted = [], "", False
            for c in value:
                if c == "," and not quoted:
                    words.append(word)
                    word = ""
                    continue
                quoted ^= c == '"'
                word += c
            words.append(word)
            for place, word in enumerate(words):
                if quoted and place == len(words) - 1:
                    raise Failure(f"--{key}={value}: a quote is still open at the end of the list", usage=True)
                if word == "":
                    raise Failure(f"--{key}={value}: an empty column in the list", usage=True)
                options[key].append(word)
        elif key == "decimal":
            if value not in (".", ","):
                raise Failure(f"--decimal={value}: the decimal point is . or ,", usage=True)
            options["decimal"] = value.encode()
        elif key == "classes":
            if value == "":
                raise Failure("--classes needs a file name", usage=True)
            options["classes"] = value
        elif key == "missing_label":
            if value not in ("error", "drop"):
                raise Failure(f"--missing-label={value}: a missing label is error or drop", usage=True)
            options["missing_label"] = value
        elif key == "zeros":
            if value not in ("drop", "keep"):
                raise Failure(f"--zeros={value}: the zeros are drop or keep", usage=True)
            options["keep_zeros"] = value == "keep"
        elif key in ("qid", "weight"):
            options[key] = value
        elif key == "features":
            if value == "":
                raise Failure("--features needs a file name", usage=True)
            options["features"] = value
        elif key == "unknown":
            if value not in ("add", "drop", "error"):
                raise Failure(f"--unknown={value}: a category the map lacks is add, drop or error", usage=True)
            options["unknown"] = value
        elif key == "index_base":
            if value not in ("0", "1"):
                raise Failure(f"--index-base={value}: the index base is 0 or 1", usage=True)
            options["index_base"] = int(value)
        elif key == "comment":
            taken = value.encode("utf-8", "surrogateescape")
            if len(taken) != 1 or taken in b'"\r\n \t0123456789+-.' or taken[0] >= 0x80:
                raise Failure(f"--comment={value}: the comment mark is one character that cannot start a number "
                              "or a quoted field", usage=True)
            options["comment"] = taken
        elif key == "skip_lines":
            if not re.fullmatch(r"[0-9]+", value) or int(value) >= 2 ** 64:
                raise Failure(f"--skip-lines={value}: the lines to skip are a count, 0 or more", usage=True)
            options["skip_lines"] = int(value)
        elif key == "precision":
            if value == "keep":
                options["precision"] = "keep"
            elif re.fullmatch(r"[0-9]+", value) and 1 <= int(value) <= 17:
                options["precision"] = int(value)
            else:
                raise Failure(f"--precision={value}: the precision is 1 to 17, or keep", usage=True)
    if not names:
        raise Failure("no input named", usage=True)
    if len(names) > 2:
        raise Failure(f'one input and one output at most, not "{names[2]}"', usage=True)
    if options["decimal"] == b"," and options["delimiter"] == b",":
        raise Failure("--decimal=, needs a delimiter other than ,", usage=True)
    if options["comment"] is not None and options["comment"] == options["decimal"]:
        raise Failure(f"--comment={options['comment'].decode()}: the comment mark is one character that cannot start "
                      "a number or a quoted field", usage=True)
    if options["comment"] is not None and options["comment"] == options["delimiter"]:
        raise Failure(f"--comment={options['comment'].decode()}: the comment mark cannot be the delimiter", usage=True)
    options["input"] = names[0]
    options["where"] = "(standard input)" if names[0] == "-" else names[0]
    return options


def class_names(text):
    """The class names a class file holds: a byte order mark at its start
    skipped, a line a name, less a \\r at its end and the blanks around it,
    blank lines none; a line that is one whole double-quoted name ("" inside
    for ") is what the quotes hold, any other line the name as written."""
    names = []
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    lines = text.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    at = 0
    while at < len(lines):
        line = lines[at]
        at += 1
        # A quoted name goes on over the lines up to the one that closes it,
        # if one does.
        if opens_quoted_name(line[:-1] if line.endswith(b"\r") else line):
            for end in range(at, len(lines)):
                joined = b"\n".join([line] + lines[at:end + 1])
                joined_text = joined[:-1] if joined.endswith(b"\r") else joined
                if opens_quoted_name(joined_text):
                    continue
                if whole_quoted_name(joined_text):
                    line = joined
                    at = end + 1
                break
        if line.endswith(b"\r"):
            line = line[:-1]
        line = line.strip(b" \t")
        if not line:
            continue
        quoted = re.fullmatch(rb'"((?:[^"]|"")*)"', line, re.S)
        names.append(quoted.group(1).replace(b'""', b'"') if quoted else line)
    return names


def opens_quoted_name(line):
    line = line.lstrip(b" \t")
    if not line.startswith(b'"'):
        return False
    i = 1
    while True:
        close = line.find(b'"', i)
        if close < 0:
            return True
        if line[close + 1:close + 2] != b'"':
            return False
        i = close + 2


def whole_quoted_name(line):
    return re.fullmatch(rb'"((?:[^"]|"")*)"', line.strip(b" \t"), re.S) is not None


def class_line(name):
    """The line of the class file that holds `name`: in double quotes where a
    plain line would not read back as it (class_names)."""
    if (not name or name[:1] in b" \t" or name[-1:] in b" \t" or b'"' in name or b"\r" in name or b"\n" in name
            or name.startswith(b"\xef\xbb\xbf")):
        return b'"' + name.replace(b'"', b'""') + b'"\n'
    return name + b"\n"


class Outcome:
    def __init__(self, output, status, message=None, usage=False, classes=None, warnings=(), notes=(), features=None):
        self.output = output    # what goes to the output, bytes
        self.warnings = list(warnings)  # after "sparsify-csv: warning: ", each a line; none with -q
        self.notes = list(notes)  # after "sparsify-csv: note: ", after the warnings; none with -q
        self.status = status
        self.message = message  # after "sparsify-csv: ", or None on success
        self.usage = usage      # the usage text follows the message
        self.classes = classes  # the class file's bytes after a run that writes it, or None
        self.features = features  # the feature map's bytes after a run that writes it, or None


def run(args, data, class_file=None, feature_file=None):
    """sparsify-csv with the arguments `args` (its name left out) on the
    table `data`; `class_file` holds the bytes of the --classes file where
    that file exists. The output goes wherever the arguments say; this
    returns its bytes."""
    try:
        options = option_values(args)
    except Failure as failure:
        return Outcome(b"", USAGE, failure.message, True)
    classes = None
    if options["classes"] is not None:
        classes = class_names(class_file) if class_file is not None else []
    out = []
    given = made = None
    try:
        if options["features"] is not None:
            given = feature_map(feature_file, options["index_base"], options["features"]) if feature_file is not None else []
            made = list(given)
        warnings, dropped = convert_table(data, options, classes, out, given, made)
    except Failure as failure:
        return Outcome(b"".join(out), USAGE if failure.usage else FAILURE, failure.message, failure.usage)
    written = None if classes is None else b"".join(class_line(name) for name in classes)
    mapped = None if made is None else map_text(made, options["index_base"])
    # A note after the warnings of a run that succeeds.
    notes = []
    if dropped:
        notes.append(f"{dropped} {'record without a label was' if dropped == 1 else 'records without a label were'} left out")
    return Outcome(b"".join(out), 0, classes=written, warnings=[] if options["quiet"] else warnings,
                   notes=[] if options["quiet"] else notes, features=mapped)


def main():
    args = sys.argv[1:]
    try:
        options = option_values(args)
    except Failure:
        options = None
    data = b""
    class_file = feature_file = None
    if options is not None:
        if options["input"] == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(options["input"], "rb") as f:
                data = f.read()
        if options["classes"] is not None:
            try:
                with open(options["classes"], "rb") as f:
                    class_file = f.read()
            except FileNotFoundError:
                pass
        if options["features"] is not None:
            try:
                with open(options["features"], "rb") as f:
                    feature_file = f.read()
            except FileNotFoundError:
                pass
    outcome = run(args, data, class_file, feature_file)
    sys.stdout.buffer.write(outcome.output)
    for warning in outcome.warnings:
        sys.stderr.write(f"sparsify-csv: warning: {warning}\n")
    for note in outcome.notes:
        sys.stderr.write(f"sparsify-csv: note: {note}\n")
    if outcome.message is not None:
        sys.stderr.write(f"sparsify-csv: {outcome.message}\n")
    if outcome.classes is not None:
        with open(options["classes"], "wb") as f:
            f.write(outcome.classes)
    if outcome.features is not None:
        with open(options["features"], "wb") as f:
            f.write(outcome.features)
    return outcome.status


if __name__ == "__main__":
    sys.exit(main())
