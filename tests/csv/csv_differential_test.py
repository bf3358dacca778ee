#!/usr/bin/env python3
"""sparsify-csv against a plain reading of its rules
(tests/reference/csv_reference.py), on every number path this processor
runs: the same standard output bytes, exit status and standard error, and the
same class file afterwards, for hand-picked hard cases and for large seeded
random tables.

    python3 csv_differential_test.py path/to/csv_path_cli [--reference=path/to/csv_reference_cli] [--seed=N] [--scale=X]

--reference=... also holds the C++ reading of the rules
(tests/reference/csv_reference.cpp, the fuzzer's oracle) to the Python one
on every case and table: two readings written apart, which must agree.
--seed=N runs the random table of that seed alone (the seeds are printed on a
failure); --scale=X makes the random tables X times as long. A failing
random table is kept in a folder that the failure names.
"""

import os
import random
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TESTS)  # the shared modules
sys.path.insert(0, os.path.join(TESTS, "reference"))
import csv_reference  # noqa: E402
import verdict  # noqa: E402

CLASS_FILE = "classes.txt"
FEATURE_FILE = "features.txt"
INPUT_FILE = "table.csv"
TIMEOUT = 120  # seconds; only there to turn a hang into a failure


@dataclass
class Case:
    name: str
    data: bytes
    args: list = field(default_factory=list)  # the options; the input comes last
    classes: bytes = None  # the class file's bytes before the run, where it exists
    features: bytes = None  # the feature map's bytes before the run, where it exists
    from_file: bool = False  # the input is a named file instead of standard input


# ---------------------------------------------------------------- hand-picked cases

MARKERS = [b"", b"NA", b"N/A", b"n/a", b"NaN", b"nan", b"-NaN", b"-nan", b"NULL", b"null", b"None",
           b"<NA>", b"#N/A", b"#N/A N/A", b"#NA", b"-1.#IND", b"-1.#QNAN", b"1.#IND", b"1.#QNAN", b"?"]

# Numbers where reading and rounding go wrong most easily: long digit runs,
# ties, carries, the ends of the double range, the switch between %g's two
# notations.
HARD_NUMBERS = [b"12345678901234567890123", b"0.1000000000000000055511151231257827",
                b"9007199254740993", b"9007199254740992.5", b"123456789012345678", b"99999999999999999",
                b"1.7976931348623157e308", b"1.7976931348623158e308", b"2.2250738585072014e-308",
                b"2.4703282292062327e-324", b"2.4703282292062328e-324", b"4.9406564584124654e-324",
                b"1e-320", b"0.000012345", b"0.0001", b"123456.5", b"1234567", b"999999.5", b"9.5",
                b"0.125", b"2.5", b"1e16", b"1e17", b"100000000000000000000", b"5.", b".5", b"+7",
                b"-.25e-3", b"00012", b"1E5", b"1e+0005", b"0.30000000000000004"]


def hard_cases():
    cases = []

    def add(name, data, *args, **kwargs):
        cases.append(Case(name, data if isinstance(data, bytes) else data.encode(), list(args), **kwargs))

    # Quotes.
    add("quoted delimiter and doubled quotes in the header",
        'y,"a, ""b""",c\n1,2,3\n', "--skip=c")
    add("quoted numbers and an empty quoted field", '1,"2","",  "3.5"  ,"NA"\n')
    add("doubled quotes in a feature", '1,"a""b"\n', "--no-header")
    add("only doubled quotes", '1,""""\n', "--no-header")
    add("a quoted label", '"4",1\n"-0",2\n')
    add("quoted number with a decimal comma under ,", '1,"2,5",3\n', "--no-header")
    add("quoted decimal comma under ; with --decimal=,", '1;"2,5";3\n', "--decimal=,")
    add("quotes under blank", 'name "first col" x\n1 "2" 3\n4 "" 6\n"7" "#N/A N/A" 9\n')
    add("quoted text under blank, skipped", '1 "a b" 3\n2 "c  d" 4\n', "-d", "blank", "--skip=2")
    add("quotes hold other delimiters", '1;"2,3|4\t5";6\n', "-d", ";", "--skip=2", "--no-header")
    add("quotes hide the delimiter from detection", '"a;b;c",d,e\n1,2,3\n')
    add("a quote inside an unquoted field", '1,2"3\n', "--no-header")
    add("a quote inside an unquoted header name", 'y,a"b,c\n1,2,3\n', "--skip=a\"b")
    add("text after a closing quote", '1,"2"x,3\n')
    add("text after a closing quote and a blank", '1, "2" x,3\n')
    add("blanks after a closing quote", '1, "2"  ,3\n')
    add("text after a closing quote in the first field", '  "a"b,1\n')
    add("text after a closing quote under blank", '1 "2"x 3\n')
    add("text after a closing quote under blank, first field", '  "2"x 3\n', "-d", "blank")
    add("text after a closing quote on a later line", 'a,b\n1,2\n3,"4"5\n')
    # A lone CR is no blank: after a closing quote it is text like any other.
    add("a CR after a closing quote", 'a,b,c\n5,"2"\r,3\n')
    add("a CR after a closing quote in a skipped column", 'a,b,c\n5,"2"\r,3\n4,5,6\n', "--skip=2")
    add("a CR and text after a closing quote in a skipped column", 'a,b,c\n1,"x"\rjunk,3\n', "--skip=2")
    add("a CR after a closing quote under blank", 'a b\n1 "2"\r 3\n', "-d", "blank")
    add("a CR before an opening quote", 'a,b\n1,\r"2"\n')
    add("open quote", '1,"2,3\n')
    add("open quote on a later line", 'a,b,c\n1,2,3\n4,"5,6\n')
    add("open quote under blank", '1 2 3\n1 "2 3\n')
    add("open quote in the header", 'a,"b,c\n1,2,3\n')
    add("open quote past the header's columns", 'a,b\n1,2,"x\n')
    add("text after a quote past the header's columns", 'a,b\n1,2,"x"y\n')
    add("open quote past the first line's fields, no header", '1,2\n1,2,"x\n')
    add("open quote with a doubled quote before the end", '1,"a""\n')

    # Blanks and line ends.
    add("blanks around fields", '  1 ,  2  ,\t3\t\n 4,5 , 6\n')
    add("a blank inside a field", '1 , 2 3\n', "--no-header")
    add("tabs around fields under ,", '\t1\t,\t2\t\n', "-d", ",")
    add("spaces around fields under tab", ' 1 \t 2 \t 3 \n')
    add("empty fields under tab", '1\t\t3\n2\t5\t6\n')
    add("an empty first field under tab", '\t1\t2\n3\t4\t5\n', "--label=2")
    add("an empty last field under tab", '1\t2\t\n3\t4\t\n', "-d", "tab")
    add("a quoted field before an empty one under tab", '1\t"2"\t\t3\n', "-d", "tab")
    add("CRLF", 'a,b\r\n1,2\r\n3,4\r\n')
    add("mixed line ends", '1,2\r\n3,4\n5,6\r\n')
    add("a last line without a line break", '1,2\n3,4')
    add("a last line ending in CR without a line break", '1,2\n3,4\r')
    add("two CRs before the line break", '1,2\n1,2\r\r\n')
    add("two CRs before the line break after a quoted field", 'a,b\n1,"2"\r\r\n3,4\r\n')
    add("two CRs before the line break after a skipped field", 'a,b,c\n1,2,x\r\r\n3,4,y\n', "--skip=3")
    add("two CRs at the end of the input", 'a,b\n1,2\r\r')
    add("a CR in the middle of a line", '1,2\n1,2\r3\n')
    add("blank lines everywhere", '\n\n  \n1,2\n\t\n \t \n3,4\n\n')
    add("blank lines with CR", '\r\n1,2\r\n \r\n3,4\r\n')
    add("only blank lines", '\n \n\t\n')
    # A line of spaces and tabs alone is skipped whatever the delimiter,
    # even where its tabs would split it into as many fields as a row has.
    add("a blank line of spaces and a tab under tab", '1\t2\n \t \n3\t4\n')
    add("a blank line of tabs and spaces as wide as a row", 'a\tb\tc\n1\t2\t3\n  \t \t\n4\t5\t6\n', "--label=2")
    add("a long blank line of tabs and spaces", '1\t2\n' + ' \t  ' * 75 + '\n3\t4\n')
    add("a long blank line of tabs and spaces, label last", '1\t2\n' + '\t  ' * 100 + '\n3\t4\n', "--label=last")
    add("a blank line past the block of 256 KiB under tab", '1\t2\n' + '   \t' * 70000 + '\n3\t4\n')
    # Under blank, blanks at the end of a line are no field.
    add("a short line ending in a tab under blank, CRLF", 'a b c\r\n1 2\t\r\n3 4 5\r\n')
    add("a short line ending in blanks under blank", 'a b c\n1 2 \t \n3 4 5\n', "-d", "blank")
    add("padded lines under blank, CRLF", '  a  b\tc \r\n 1\t2  3\t\r\n4 5 6  \r\n')
    add("empty input", '')
    add("empty input with a header option", '', "--label=y", "--header")
    add("a field count error after blank lines", '1,2\n\n\n3\n')
    add("empty fields at line ends", '1,2,\n3,4,\n')
    add("empty fields in a row", '1,,\n2,,3\n')
    add("a line of delimiters", '1,2,3\n,,\n')
    add("a delimiter alone under blank", '1 2\n, 3\n', "-d", "blank")

    # Mac line ends: a lone CR as the first line break.
    add("Mac line ends", 'a,b\r1,2\r3,4\r')
    add("Mac line ends without the last", 'a,b\r1,2\r3,4')
    add("Mac line ends with a CR LF and a LF among them", 'a,b\r1,2\r\n3,4\n5,6\r\r7,8\r')
    add("Mac line ends, the first line blank", '\r1,2\r3,x\r')
    add("Mac line ends after a byte order mark", b"\xef\xbb\xbfa;b\r1;2\r")
    add("Mac line ends: a CR in quotes is a line break", 'a,b\r1,"x\ry"\r', "--skip=b")
    add("a CR LF first, then lone CRs inside lines", 'a,b\r\n1,2\r3\r\n')
    add("a LF first, then lone CRs", 'a,b\n1,2\r3,4\n')
    add("a CR alone at the end of the table", '1,2\r')
    add("a CR alone at the end of a one-line table, label last", 'a,b\r', "--label=last")
    add("Mac line ends on a long table", "".join(f"{i},{i * 0.25}\r" for i in range(3000)) + "1,x\r5,6\r")

    # Comment lines.
    add("comments before the header and among the lines", '# made by a tool\n  # and more\na,b\n1,2\n#3,4\n\t# x\n5,6\n',
        "--comment=#")
    add("a comment character other than #", '% note\na;b\n1;2\n%x\n', "--comment=%")
    add("a comment line that would fail", 'a,b\n1,2\n# "open\n3,4\n', "--comment=#")
    add("a comment line as the last line without a break", 'a,b\n1,2\n#end', "--comment=#")
    add("a '#' inside a field is no comment", 'a,b\n1,#2\n', "--comment=#")
    add("a comment line with CR LF, label last", 'a,b\r\n# x\r\n1,2\r\n', "--comment=#", "--label=last")
    add("many comment lines between many lines", "".join(f"{i},{i}\n# {i}\n" for i in range(3000)), "--comment=#")
    add("a long comment line", 'a,b\n1,2\n#' + "x," * 200000 + '\n3,4\n', "--comment=#")
    add("a long comment line after blanks, label last", 'a,b\n1,2\n' + " " * 300000 + '#x\n3,4\n', "--comment=#",
        "--label=last")
    add("a long comment line after blanks, label first", 'a,b\n1,2\n' + " " * 300000 + '#x\n3,4\n', "--comment=#")
    add("a long '#' line after tabs fails under tab", 'a\tb\n1\t2\n' + "\t " * 150000 + '#x\n3\t4\n')
    add("a long '#' line after tabs is a comment under tab", 'a\tb\n1\t2\n' + "\t " * 150000 + '#x\n3\t4\n', "--comment=#")
    add("the comment mark is the decimal point", '1;2\n', "--comment=,", "--decimal=,")
    add("the comment mark is the delimiter", '1;2\n', "--comment=;", "-d", ";")
    for mark in ["1", "-", ".", '"', " ", "##", ""]:
        add(f"the comment mark {mark!r} is refused", '1,2\n', f"--comment={mark}")
    # Without --comment, a failing line that starts with '#' tells of it,
    # and so does any failure of a table whose first line starts with '#'.
    add("a '#' line fails without --comment", 'a,b\n1,2\n# note\n')
    add("a '#' line fails after blanks, without --comment", 'a,b\n1,2\n  #x,y\n')
    add("a '#' first line and a later failure", '#a,b\n1,2\n3,x\n')
    add("a '#' header of other fields", '# made by x\na,b\n1,2\n')
    add("a failure on a line without '#'", 'a,b\n# ok,1\n3,x\n', "--label=b")
    add("a '#' line failing in a long line", 'a,b\n1,2\n#' + "1," * 200000 + '2\n')
    # A NUL starts a line as any other byte does: no comment, no advice.
    add("a long line that starts with a NUL", b"a,b\n1,2\n\0" + b"x," * 150000 + b"2\n")
    add("a long line of a NUL, blanks and a '#'", b"1\n\0" + b" " * 300000 + b"#x\n", "-d", "blank")
    add("a long line of a NUL, blanks and a '#', with --comment", b"1\n\0" + b" " * 300000 + b"#x\n", "-d", "blank",
        "--comment=#")
    add("a '#' line with a query id that fails", 'y,q\n1,3\n# 2,x\n', "--qid=q", "--label=y")
    add("a comment line between the records of a query", 'y,q,a\n1,3,1\n# 2,4,x\n1,3,2\n', "--qid=q", "--comment=#")
    add("a '#' line with --comment of another mark", 'a,b\n1,2\n# x\n', "--comment=%")

    # Records over lines: a quoted field that holds line breaks.
    notes = "".join(f'{i % 2},{i},"note {i}\nsecond line, {i}"\n' if i % 3 == 0 else f'{i % 2},{i},plain\n' for i in range(3000))
    add("a break in a skipped field", 'y,a,note,b\n1,2,"hello\nworld",3\n0,5,x,6\n', "--skip=note")
    add("breaks in a skipped field over many blocks", "y,a,note\n" + notes, "--skip=note")
    add("breaks in a skipped field, label last", "a,note,y\n" + "".join(f'{i},"n\n{i}",{i % 2}\n' for i in range(2000)),
        "--skip=note", "--label=last")
    add("a break in a numeric field is no number", 'y,a,b\n1,2,3\n0,"4\n5",6\n')
    add("a break in the label under --classes", 'y,a\n"cat\nsiamese",1\ndog,2\n"cat\nsiamese",3\n', "--classes=" + CLASS_FILE,
        classes=b"")
    add("a break in a header name", '"first\nname",b\n1,2\n3,x\n')
    add("a break in the first record of data", '1,"a\nb"\n2,"c"\n', "--skip=2", "--no-header")
    add("CR LF inside quotes", 'y,note,a\r\n1,"two\r\nlines",3\r\n0,x,y\r\n', "--skip=note")
    add("CR LF inside a class name", 'y,a\r\n"x\r\ny",1\r\n', "--classes=" + CLASS_FILE, classes=b"")
    add("an open quote to the table's end", 'y,a,b\n1,2,3\n0,"open,4\n1,2,3\n5,6,7\n')
    add("an open quote to the table's end, no last break", 'y,a,b\n1,2,3\n0,"open,4\n1,2,3')
    add("an open quote on a record's second line", 'y,a,b\n1,"x\ny",3,"z\n1,2,3\n')
    add("an open quote in the header to the end", 'y,"a\nb\n1,2\n')
    add("a fault after a record over lines names its line", 'y,n,a\n1,"a\nb\nc",2\n0,x,q\n', "--skip=n")
    add("a fault inside a record names its first line", 'y,n,a\n1,2,3\n1,"a\nb",q\n', "--skip=n")
    add("a record spanning many blocks", 'y,n,a\n1,"' + "long text,\n" * 30000 + '",2\n0,x,3\n', "--skip=n")
    # A record held over many reads is searched on from where the last read
    # left off (the case above is the first data record, while R's layout
    # is not yet known): after other records, doubled quotes on every line,
    # comment lines around it, a quote open to the end.
    add("a record spanning many blocks after others", 'y,n,a\n0,a,1\n0,b,2\n1,"' + "long text,\n" * 30000 + '",2\n0,x,3\n', "--skip=n")
    add("doubled quotes over many blocks", 'y,n,a\n0,a,1\n1,"' + 'say ""hi"",\n""\n' * 300 + '",2\n0,"x""",3\n', "--skip=n")
    add("a record spanning many blocks among comments", 'y,n,a\n# c\n1,"' + "# no comment\n" * 25000 + '",2\n# c\n0,x,3\n',
        "--skip=n", "--comment=#")
    add("a quote open over many blocks to the end", 'y,n,a\n0,a,1\n1,"' + "open text\n" * 3000 + "2\n", "--skip=n")
    add("a long record of a label first, streamed", 'y,a,n\n1,' + "2," * 0 + '3,"' + "x" * 300000 + '\nmore",\n0,1,y\n',
        "--skip=n")
    add("a long line whose last field opens a record", "y," + ",".join(f"c{i}" for i in range(3000)) + ",n\n" +
        "1," + ",".join("1" for _ in range(3000)) + ',"a\nb"\n0,' + ",".join("2" for _ in range(3000)) + ",x\n", "--skip=n")
    add("blank and '#' lines inside a field under --comment", 'y,n,a\n# c\n1,"x\n\n# not a comment\n",2\n#c\n0,y,3\n',
        "--comment=#", "--skip=n")
    add("a '#' record under --comment starts no comment", 'y,n\n1,"a\n#b"\n', "--comment=#", "--skip=n")
    add("quotes out of balance in an unquoted field", 'y,n,a\n1,ab"c,2\n0,"d\ne",3\n', "--skip=n")
    add("a break in a quoted field under blank", 'y n a\n1 "x\ny z" 2\n', "-d", "blank", "--skip=n")
    add("a break in a quoted field under tab", 'y\tn\ta\n1\t"x\ny"\t2\n', "--skip=n")
    add("Mac line ends inside quotes", 'y,n,a\r1,"x\ry",2\r0,z,3\r', "--skip=n")
    add("a record over lines with too many fields", 'y,n\n1,"a\nb",3,4\n')
    add("a query id after a record over lines", 'y,q,n\n1,3,"a\nb"\n0,3,c\n1,4,d\n', "--qid=q", "--skip=n")

    # Lines skipped before the table.
    add("a count line before the header", '178,13,class_0,class_1\na,b\n1,2\n', "--skip-lines=1")
    add("lines skipped, blank ones among them", '\n  \ntitle\n1;2\n3;4\n', "--skip-lines=3")
    add("lines skipped, then blank lines", 'title\n\n1,2\n', "--skip-lines=1")
    add("more lines skipped than the table has", 'a,b\n1,2\n', "--skip-lines=5")
    add("no lines skipped", 'a,b\n1,2\n', "--skip-lines=0")
    add("lines skipped, a failure names its line", 'x\ny\na,b\n1,z\n', "--skip-lines=2")
    add("lines skipped after a byte order mark", b"\xef\xbb\xbfjunk\na,b\n1,2\n", "--skip-lines=1")
    add("lines skipped, Mac line ends", 'junk\rmore\ra,b\r1,2\r', "--skip-lines=2")
    add("a long line skipped", 'x' * 300000 + '\na,b\n1,2\n', "--skip-lines=1")
    for count in ["-1", "x", "", "1.5", "99999999999999999999"]:
        add(f"--skip-lines={count} is refused", '1,2\n', f"--skip-lines={count}")

    # Excel's sep= line.
    add("sep=;", 'sep=;\na;b\n1;2,5\n', "--decimal=,")
    add("sep=| with commas in the fields", 'sep=|\na|b\n1|2\n3,4|5\n', "--skip=1")
    add("sep= and a tab", 'sep=\t\na\tb\n1\t2\n')
    add("sep=, under a decimal comma", 'sep=,\na;b\n1;2,5\n', "--decimal=,")
    add("sep=; and -d wins", 'sep=;\na,b\n1,2\n', "-d", ",")
    add("sep=; with CR LF and a byte order mark", b"\xef\xbb\xbfsep=;\r\na;b\r\n1;2\r\n")
    add("sep=; with Mac line ends", 'sep=;\ra;b\r1;2\r')
    add("sep=; then lines skipped", 'sep=;\ntitle\na;b\n1;2\n', "--skip-lines=1")
    add("sep=; on line 2 is a line", 'a;b\nsep=;\n1;2\n')
    # R's write.table: a header with one name fewer than the data lines,
    # whose first field is a row name.
    r_iris = '"Sepal.Length" "Sepal.Width" "Species"\n"1" 5.1 3.5 "setosa"\n"2" 4.9 3 "setosa"\n"3" 7 3.2 "versicolor"\n'
    add("R's layout, blank-separated and quoted", r_iris, "--label=last", "--classes")
    add("R's layout by a label's name and a skip by number", r_iris, "--label=Species", "--skip=1", "--classes")
    add("R's layout, comma-separated", '"a","b","y"\n"r1",1,2,0\n"r2",3,NA,1\n"r3",,5,0\n', "--label=y")
    add("R's layout, tab-separated, label first", 'y\ta\tb\nx\t1\t2\t3\ny\t0\t5\t6\n')
    add("R's layout, a later short line", '"a","b","y"\n"1",1,2,0\n"2",3,1\n', "--label=y")
    add("R's layout, a later long line", '"a","b","y"\n"1",1,2,0\n"2",3,1,4,5\n')
    add("R's layout, a later row name's open quote", '"a","b","y"\n"1",1,2,0\n"2,3,1,4\n')
    add("R's layout, text in a column", '"a","b","y"\n"1",1,2,0\n"2",x,1,4\n', "--label=y")
    add("R's layout, a missing label", '"a","b","y"\n"1",1,2,0\n"2",3,1,\n', "--label=y")
    add("R's layout, a missing label dropped", '"a","b","y"\n"1",1,2,0\n"2",3,1,\n', "--label=y", "--missing-label=drop")
    add("R's layout after blank and comment lines", 'a,b\n\n# r\nr1,1,2\nr2,3,4\n', "--comment=#")
    add("R's layout, the header given", '1,2\nr1,1,2\nr2,3,4\n', "--header")
    add("R's layout with a qid and a weight", 'q,w,y,a\nr1,1,0.5,1,2\nr2,1,2,0,3\n', "--qid=q", "--weight=2", "--label=y")
    add("R's layout with an empty first name", ',b,y\nr1,1,2,0\nr2,3,4,1\nr3,5,6,0\n', "--label=y")
    # The first data record over lines, longer than a small block: it is
    # counted whole, past the block it starts in.
    add("R's layout, the first record over lines", 'a,b\n"row\n' + "n" * 150 + '\none",1,2\nr2,3,4\n')
    add("R's layout, the first record's quote open to the end", 'a,b\n"row\n' + "n" * 150 + '\n1,2\n')
    add("R's layout with a categorical column by name", '"len" "supp" "dose"\n"1" 4.2 "VC" 0.5\n"2" 11.5 "OJ" 1\n', "--categorical=supp")
    add("R's layout with a categorical column by number", '"len" "supp" "dose"\n"1" 4.2 "VC" 0.5\n"2" 11.5 "OJ" 1\n"3" 1 "VC" x\n', "--categorical=2")
    add("no R's layout where the first data line is short", 'a,b,y\n1,2\n1,2,3,4\n')
    add("no R's layout without a header", '1,2\n1,2,3\n', "--no-header")
    # The delimiter of a sep= line is the table's own, not a -d that the
    # first line could take back: no wrong-delimiter error, whatever it holds.
    add("sep=, then a line of semicolons", 'sep=,\n=;\n', "--classes")
    add("sep=; then a comma-separated table", 'sep=;\na,b,5\n1;2\n3;x\n', "--classes")
    add("sep=; then commas under a decimal comma", 'sep=;\na,b\n1,2\n x,3\n', "--decimal=,", "--header=absent")
    add("sep=: is a line", 'sep=:\na\n1\n')
    add("sep=;; is a line", 'sep=;;\n1;2;3\n')
    add("sep=; alone", 'sep=;\n')

    # UTF-16 and UTF-32.
    for text, encoding in [("a,b\r\n1,2\r\n", "utf-16-le"), ("a,b\n1,2\n", "utf-16-be"), ("a,b\n1,2\n", "utf-32-le"),
                           ("a,b\n1,2\n", "utf-32-be")]:
        add(f"{encoding} with a byte order mark", "\ufeff".encode(encoding) + text.encode(encoding))
        add(f"{encoding} without a byte order mark", text.encode(encoding))
        add(f"{encoding} from a file", text.encode(encoding), from_file=True)
    add("UTF-16 after a blank line", "\na,b\n".encode("utf-16-le"))
    add("UTF-16 with Mac line ends", "a,b\r1,2\r".encode("utf-16-le"))
    add("a UTF-16 byte order mark alone", b"\xff\xfe")
    add("a NUL in a skipped line", b"x\0y\na,b\n1,2\n", "--skip-lines=1")
    add("a NUL in a comment line before the table", b"#\0\na,b\n1,2\n", "--comment=#")
    add("a NUL after the first line is text", b"a,b\n1,\0\n")
    add("a NUL in the header", b"a,b\0\n1,2\n")

    # The byte order mark.
    add("byte order mark", b"\xef\xbb\xbfa,b\n1,2\n")
    add("byte order mark alone", b"\xef\xbb\xbf")
    add("byte order mark and a blank line", b"\xef\xbb\xbf\n1,2\n")
    add("byte order mark before data", b"\xef\xbb\xbf1;2\n", "--no-header")
    add("byte order mark on the second line", b"1,2\n\xef\xbb\xbf3,4\n")
    add("half a byte order mark", b"\xef\xbb1,2\n", "--no-header")

    # Delimiter detection.
    add("detection: a tie goes to the comma", 'a,b;c\n1,2;3\n')
    add("detection: a tie of tab and ;", 'a\tb;c\n1\t2;3\n')
    add("detection: | most often", 'a|b|c,d\n1|2|3,4\n', "--skip=3")
    add("detection: none gives blank", 'a b  c\n1 2\t3\n')
    add("detection: the comma does not count under --decimal=,", 'y;x,1\n1,5;2\n', "--decimal=,")
    add("detection: only commas under --decimal=,", '1,5 2,5\n', "--decimal=,")
    add("detection: from the first non-blank line", '\n  \n1;2\n3;4\n')

    # A delimiter the first line lacks, where another stands on it.
    for given in [";", ",", "tab", "|"]:
        for table in ["a,b,c\n1,2,3\n", "a\tb\n1\t2\n", "a;b;c|d\n1;2;3|4\n", "a|b\n1|2\n", '"a,b";c\n1;2\n',
                      '"a;b"\n"1;2"\n', "a,b;c;d\n1,2;3;4\n"]:
            add(f"-d {given} on {table.split(chr(10))[0]!r}", table, "-d", given)
    add("-d ; on one column of numbers with a comma", "1,5\n2,5\n", "-d", ";")
    add("-d ; under --decimal=, on one column of decimal commas", "1,5\n2,5\n", "-d", ";", "--decimal=,")
    add("-d ; under --decimal=, on one column of markers", "NA\n2,5\n", "-d", ";", "--decimal=,")
    add("-d ; under --decimal=, on a comma table", "a,b\n1,2\n", "-d", ";", "--decimal=,")
    add("-d ; on a quoted number holding a comma", '"1,5"\n2\n', "-d", ";", "--decimal=,")
    add("-d ; on a line whose quotes fail", 'a,"b\n1,2\n', "-d", ";")
    add("-d ; on a line of a quote inside a field", 'a"b;c",d\n', "-d", ";")
    add("-d blank on a comma table", "a,b\n1,2\n", "-d", "blank")
    add("-d ; after blank lines", "\n \na,b\n1,2\n", "-d", ";")
    add("--decimal=, on a comma table", "sepal,species\n5.1,setosa\n", "--decimal=,", "--classes=" + CLASS_FILE)
    add("--decimal=, on a comma table of numbers", "5.1,3.5,1\n", "--decimal=,")
    add("--decimal=, on a comma and blank table", "1,5 2,5\n", "--decimal=,")
    add("--decimal=, on a lone decimal comma", "1,5\n2,5\n", "--decimal=,")
    add("--decimal=, on a comma table in quotes", '"a,b"\n"1,5"\n', "--decimal=,")

    # Warnings, after a run that succeeds; none after one that fails, or
    # with -q.
    def counting(first, count, rows=None, quote=False):
        return "".join(f'{quoted(str(first + i)) if quote else first + i},{rows(i) if rows else i % 7},{i * 3}\n' for i in range(count))
    add("a row index from 0, the label first", ",a,b\n" + counting(0, 150))
    add("a row index from 0, the label last", ",a,b\n" + counting(0, 150), "--label=last")
    add("a row index from 1, quoted", '"","a","b"\n' + counting(1, 120, quote=True), "--label=a")
    add("a row index, -q", ",a,b\n" + counting(0, 150), "--label=last", "-q")
    add("a row index skipped", ",a,b\n" + counting(0, 150), "--label=last", "--skip=1")
    add("a row index over 3 records", ",a,b\n" + counting(1, 3), "--label=b")
    add("a row index over 2 records is none", ",a,b\n" + counting(0, 2), "--label=b")
    add("a row index with blank lines between", ",a,b\n\n" + counting(0, 40).replace("\n", "\n \n", 5), "--label=b")
    add("a row index under blank, padded", '"" a b\n' + counting(0, 50).replace(",", "   "), "--label=b")
    add("a row index that stops counting at record 60", ",a,b\n" + counting(0, 59) + "7,1,2\n" + counting(60, 50), "--label=b")
    add("a row index that stops counting at record 101", ",a,b\n" + counting(0, 100) + "7,1,2\n", "--label=b")
    add("a row index from 2 is none", ",a,b\n" + counting(2, 50), "--label=b")
    add("a row index written 00, 01 is none", ",a,b\n" + "".join(f"{i:02d},1,2\n" for i in range(50)), "--label=b")
    add("a row index, then a failure", ",a,b\n" + counting(0, 150) + "1,x,2\n", "--label=b")
    add("a row index named is none", "i,a,b\n" + counting(0, 150), "--label=b")
    add("a row index on long lines, the label first", "," + ",".join(f"c{i}" for i in range(40)) + "\n"
        + "".join(f"{i}," + ",".join(["1.5"] * 40) + "\n" for i in range(120)))
    add("a row index after a long run of blanks, the label first", ",a\n0,1\n" + " " * 300 + "1,2\n2,3\n")
    # Records over lines are one record each for the row index, held ones
    # too (notes longer than a block), and their lines are no comments.
    notes = "".join(f'{i},{i % 2},"note {i}\n# line {i}{"." * (i * 7 % 200)}"\n' for i in range(130))
    add("a row index beside notes over lines", ",y,n\n" + notes, "--label=y", "--skip=n")
    add("a row index beside notes over lines, comments", ",y,n\n" + notes, "--label=y", "--skip=n", "--comment=#")
    add("a row index in quotes over lines", ',y\n"0\n",1\n"1",0\n"2",1\n', "--label=y")
    add("a row index beside a note longer than a block", ",y,n\n0,1,a\n1,0,\"" + "long\n" * 60000 + "\"\n2,1,b\n",
        "--label=y", "--skip=n")
    add("a row index with comment lines between", ",a,b\n# notes\n" + counting(0, 40).replace("\n", "\n  #x\n", 7), "--label=b",
        "--comment=#")
    add("a row index with a long comment line between, the label first", ",a\n0,1\n#" + "c" * 300 + "\n1,2\n  " + " " * 200
        + "#x\n2,3\n", "--comment=#")
    add("a row index after skipped lines", "title\n,a,b\n" + counting(0, 40), "--label=b", "--skip-lines=1")
    add("a row index as the weight is none", ",a,b\n" + "".join(f"{i},{i % 2},3\n" for i in range(50)), "--label=a", "--weight=1")
    add("no features in 1000 records", "y,a,b\n" + "1,0,NA\n" * 1000)
    add("no features in 999 records", "y,a,b\n" + "1,0,NA\n" * 999)
    add("no features in 1000 records, zeros kept", "y,a,b\n" + "1,0,NA\n" * 1000, "-z", "keep")
    add("no features in 1000 records but the last", "y,a,b\n" + "1,0,NA\n" * 999 + "1,0,3\n")
    add("no features in 1000 records of one column", "y\n" + "1\n" * 1000)
    add("no features in 1000 records, the features skipped", "y,a\n" + "1,2\n" * 1000, "--skip=a")
    add("no features at --precision=keep", "y,a\n" + "1,0.00\n" * 1000, "-p", "keep")
    add("a class for each of 100 records", "".join(f"{i}.5,3\n" for i in range(100)), "--classes=" + CLASS_FILE)
    add("a class for each of 99 records", "".join(f"{i}.5,3\n" for i in range(99)), "--classes=" + CLASS_FILE)
    add("a class for each of 100 records but one", "".join(f"{i % 99}.5,3\n" for i in range(100)), "--classes=" + CLASS_FILE)
    add("a class for each of 100 records, some known", "".join(f"{i}.5,3\n" for i in range(100)), "--classes=" + CLASS_FILE,
        classes=b"0.5\n1.5\n")
    add("a class for each of 120 records, and no features", "".join(f"n{i}\n" for i in range(1200)), "--classes=" + CLASS_FILE)

    # Values.
    for marker in MARKERS:
        cases.append(Case(f"missing marker {marker!r} as a feature", b"1," + marker + b",2\n"))
        cases.append(Case(f"missing marker {marker!r} in quotes", b'1,"' + marker + b'",2\n'))
        cases.append(Case(f"missing marker {marker!r} as the label", b"1,2\n" + marker + b",3\n"))
    add("a row of markers", "1,NA,?,None\n2,,#NA,nan\n")
    add("markers under blank", '1 NA ? "" "#N/A N/A" -nan 3\n')
    add("near-markers are text", '1,na\n', "--no-header")
    add("a marker with blanks inside quotes is text", '1," NA"\n', "--no-header")
    add("inf is not a number", '1,inf\n', "--no-header")
    add("hex is not a number", '1,0x1A\n', "--no-header")
    add("True is 1", '1,True\n', "--no-header")
    add("a decimal comma under ;", '1;2,5\n', "-d", ";", "--no-header")
    add("a decimal comma under blank", '1 2,5\n', "-d", "blank", "--no-header")
    add("a decimal comma label", '1,5;2\n', "-d", ";", "--no-header")
    add("decimal commas with ;", 'y;x;z\n1,5;2,25;-0,5\n3;,5;5,\n', "--decimal=,")
    add("a decimal point under --decimal=,", '1;2.5\n', "--decimal=,", "--no-header")
    # Past the first line too, in labels and features, at every precision.
    for options in [[], ["-p", "3"], ["-p", "keep"], ["-z", "keep"], ["-p", "keep", "-z", "keep"]]:
        add(f"a decimal point on a later line under --decimal=, {options}", 'y;x\n1;2\n2.500;3,5\n', "--decimal=,", *options)
        add(f"a decimal point in a later feature under --decimal=, {options}", 'y;x;z\n1;2;0\n3;2.500;0,0\n', "--decimal=,", *options)
    add("a decimal point on a later line under --decimal=, and blank", '1 2\n3 0.25\n', "--decimal=,", "-d", "blank")
    add("decimal commas kept as text", '1,5;2,50;0,0;-0,000\n', "--decimal=,", "-p", "keep", "-z", "keep")
    # Past the first line the batches read, where the plain numbers' marks
    # take only a '.' for the point.
    add("decimal commas kept as text, many lines", 'y;a;b\n1,5;2,50;0,0\n-0,000;3;4,25\n2;1,0;0\n', "--decimal=,", "-p", "keep")
    add("decimal comma label with classes", '1,5;2\n', "--decimal=,", "--classes=" + CLASS_FILE)
    add("1e400 as a feature", '1,1e400\n')
    add("-1e400 as a feature", '1,-1e400\n')
    add("1e400 as the label", '1e400,1\n')
    add("1e400 kept as text", '1,1e400\n', "-p", "keep")
    add("1e400 in a skipped column", '1,1e400,2\n', "--skip=2")
    add("1e400 as a class name", '1e400,1\n', "--classes=" + CLASS_FILE)
    add("1e-400 dropped", '1,1e-400,-1e-400\n')
    add("1e-400 kept", '1,1e-400,-1e-400\n', "-z", "keep")
    add("1e-400 kept as text", '1,1e-400,-1e-400\n', "-z", "keep", "-p", "keep")
    add("1e-400 as the label", '1e-400,1\n-1e-400,1\n')
    add("zeros dropped", '-0,0,-0,0e5,0.00,+0,.0,0.,-0.0e-7,0e99999999999\n')
    add("zeros kept", '-0,0,-0,0e5,0.00,+0,.0,0.,-0.0e-7,0e99999999999\n', "--zeros=keep")
    add("zeros kept as text", '-0,0,-0,0e5,0.00,+0,.0,0.,-0.0e-7\n', "--zeros=keep", "--precision=keep")
    add("a huge exponent", '1,1e99999999999999999999,2\n')
    add("a huge negative exponent", '1,1e-99999999999999999999,2\n', "-z", "keep")
    add("a long zero fraction before a digit", '1,0.' + "0" * 400 + '1\n', "-z", "keep")
    add("many digits before a tiny exponent", '1,' + "9" * 400 + 'e-700\n')
    for text in ["1e", "1e+", ".", "-", "+.", "1.5.5", "1-2", "--1", "1e5.5", "1 2", "1_000", "１", "0b1", "1d5"]:
        add(f"{text!r} is not a number", f"1,{text}\n", "--no-header")
    for precision in ["1", "2", "6", "15", "16", "17", "keep"]:
        add(f"hard numbers at precision {precision}", b"0," + b",".join(HARD_NUMBERS) + b"\n",
            "-p", precision, "-z", "keep")
        add(f"hard labels at precision {precision}", b"".join(n + b",1\n" for n in HARD_NUMBERS), "-p", precision)
    add("precision without a space", '0.123456789,1.987654321\n', "-p3")
    add("hard numbers with decimal commas", b"0;" + b";".join(n.replace(b".", b",") for n in HARD_NUMBERS) + b"\n",
        "--decimal=,", "-p", "17")
    add("1.7976931348623159e308 is too large", '1,1.7976931348623159e308\n')
    add("1.7976931348623159e308 is too large as text", '1,1.7976931348623159e308\n', "-p", "keep")

    # Header detection.
    add("a header of numbers is data", '1,2,3\n4,5,6\n')
    add("a header of numbers and markers is data", '1,NA,3\n4,5,6\n')
    add("a header of markers alone is data, with a missing label", 'NA,?\n1,2\n')
    add("--header with numbers for names", '1,2,3\n4,5,6\n', "--header", "--label=2", "--skip=3")
    add("--no-header with text in the first line", 'y,x\n1,2\n', "--no-header")
    add("--no-header with a text label", 'a,1\n', "--no-header")
    add("a header with a quoted number and a word", '"1",x\n1,2\n')
    add("a header under --decimal=, with a point number", '1;2.5\n3;4\n', "--decimal=,")
    add("a header with an empty name", 'y,,z\n1,x,3\n')
    add("a header alone", 'a,b,c\n')
    add("a header alone with blank lines after it", 'a,b,c\n\n \n')

    # The label and the skipped columns.
    table = "a,b,c,d\n1,2,3,4\n5,0,7,8\n"
    add("label last", table, "--label=last")
    add("label by number in the middle", table, "-l", "3")
    add("label by name", table, "--label=c")
    add("label by name, skip by name", table, "-lc", "-s", "a,d")
    add("label 003", table, "--label=003")
    add("label 0", table, "--label=0")
    add("label past the columns", table, "--label=5")
    add("label by a name the header lacks", table, "--label=e")
    add("label by name without a header", "1,2\n", "--label=a")
    add("label by a name held twice", "a,b,a\n1,2,3\n", "--label=a")
    add("label by a name held twice, taken by number", "a,b,a\n1,2,3\n", "--label=3")
    add("label first is the keyword", "first,last\n1,2\n", "--label=last")
    add("label named -1", table, "--label=-1")
    add("skip a range", table, "--skip=2-3")
    add("skip a range of one column", table, "--skip=4-4")
    add("skip a range and a name", table, "--skip=2-3,d")
    add("skip overlapping ranges", table, "--skip=2-3,3-4,2")
    add("skip a reversed range", table, "--skip=3-2")
    add("skip a range past the columns", table, "--skip=2-5")
    add("skip a range from 0", table, "--skip=0-2")
    add("skip a range over the label", table, "--skip=1-2")
    add("skip the label by name", table, "--label=b", "--skip=b")
    add("skip the label by number", table, "--label=2", "--skip=2")
    add("skip the word first", "1,2,3\n", "--skip=first")
    add("skip the word last", "1,2,3\n", "--label=2", "--skip=last")
    add("skip a name the header lacks", table, "--skip=e")
    add("skip a name held twice", "a,b,b\n1,2,3\n", "--skip=b")
    add("skip a name with a dash", "y,a-b,c\n1,x,3\n", "--skip=a-b")
    add("skip a name that looks like a range", "y,2-3,c\n1,x,3\n", "--header", "--skip=2-3")
    add("skip every feature", table, "--skip=2-4")
    add("skip an empty word", table, "--skip=2,,3")
    add("skip with -s and a value after it", table, "-s", "2")

    # Text in a feature column: the message and its advice.
    add("text under a usable name", "y,size\n1,big\n")
    add("text under a name of digits", "y,12\n1,big\n", "--header")
    add("text under a name with a comma", 'y,"a,b"\n1,big\n')
    add("text under an empty name", "y,,z\n1,big,3\n")
    add("text without a header", "1,2\n1,big\n")
    add("text under a name with a blank", 'y,my col\n1,big\n')
    add("text label without classes", "y,x\nsetosa,1\n")
    add("text label with doubled quotes", 'y,x\n"a""b",1\n')
    add("a label error before a feature error", "x,y\nbig,small\n", "--label=last")
    add("text under a name held twice", "y,x,x\n1,a,2\n")
    add("text under a name with a control byte", "y,x\x1b\n1,a,2\n", "--skip=3")
    # A message shows a control byte as an escape: a CR would send the
    # terminal back to the line's start.
    add("a lone CR inside a field", "y,x\n1,a\rb\n")
    add("a CR after a closing quote, in the message", 'y,x,z\n1,"2"\r,3\n', "--label=last")
    add("CR CR LF under a header, in the message", "y,x\r\r\n1,2\r\r\n")
    add("an escape sequence in a label", 'y,x\n"\x1b[31m",1\n')
    # Every text column of the failing line named once, with the one --skip
    # and --categorical for them all: by name or number, past the label and
    # skipped columns, up to the first line's count or a quote's fault.
    co2 = "Plant,Type,Treatment,conc,uptake\nQn1,Quebec,nonchilled,95,16\n"
    add("three text columns, the label last", co2, "--label=last")
    add("three text columns, one of them skipped", co2, "--label=last", "--skip=Type")
    add("text columns around the label", "a,y,b,c\n1,2,3,4\nx,setosa,NA,z\n", "--label=y", "--classes=" + CLASS_FILE)
    add("text columns without a header", "1,a,2,b,c\n", "--no-header")
    add("text columns under names held twice, of digits, empty", "y,x,x,12,,z\n1,a,b,c,d,e\n")
    add("text columns, a quoted number and a missing one between", 'y,a,b,c,d\n1,x,"2",NA,"y"""\n')
    add("text columns, then a field past the count", "y,a,b\n1,x,y,z\n")
    add("text columns, then an open quote", 'y,a,b,c\n1,x,y,"z\n')
    add("text columns, then text after a quote", 'y,a,b,c\n1,x,"y"q,z\n')
    add("text columns, too few fields", "y,a,b,c\n1,x,y\n")
    add("text columns, a too large number after", "y,a,b,c\n1,x,1e400,z\n")
    add("text columns under blank", "y a b c\n1 x 2 \"a b\"\n")
    add("text columns at --precision=keep", "y,a,b\n1,x,y\n", "-p", "keep")
    add("text columns on a long line, label first", "y," + ",".join(f"c{i}" for i in range(3000)) + "\n1,"
        + ",".join("t" if i % 700 == 5 else str(i) for i in range(3000)) + "\n")
    add("text columns on a long line, label last", ",".join(f"c{i}" for i in range(3000)) + ",y\n"
        + ",".join("t" if i % 700 == 5 else str(i) for i in range(3000)) + ",1\n", "--label=last")
    # Thousands separators: a hint of their own, not the decimal comma's.
    for text in ["50,708", "1,234,567", "-1,234.5", "+12,345,678.25", "1.234.567", "1.234,5", "999,999"]:
        add(f"thousands: {text!r} in quotes", f'y,x\n1,"{text}"\n')
        add(f"thousands: {text!r} under ;", f"y;x\n1;{text}\n")
        add(f"thousands: {text!r} as the label", f'y,x\n"{text}",1\n')
    add("thousands: 3.615 under --decimal=,", "y;x\n1;3.615\n", "--decimal=,")
    add("thousands: 3.615 under --decimal=, as the label", "y;x\n3.615;1\n", "--decimal=,")
    for text in ["1,5", "12,3456", "1234,567", "1,23", "1,234,56", ",234", "1,234.", "1.234.5", "1,234e5", "1,234.567,8"]:
        add(f"not thousands: {text!r}", f'y,x\n1,"{text}"\n')

    # Field counts.
    add("more fields on a later line", "1,2\n3,4\n5,6,7\n")
    add("fewer fields on a later line", "1,2,3\n4,5,6\n7,8\n")
    add("one field where the first line has two", "1,2\n3\n")
    add("more fields under blank", "1 2\n3   4 5\n")
    add("a field count error in the header", "a,b\n1,2,3\n")

    # Many good lines, then a failure: the output holds every line before it.
    good = "".join(f"{i},{i * 0.5},{-i}\n" for i in range(20000))
    add("a failure after many good lines", good + "1,x,2\n" + good)
    add("a field count error after many good lines", good + "1,2\n")
    add("an open quote after many good lines", good + '1,"2,3\n')

    # One column.
    add("one column", "1\n2\n-0\n")
    add("one column with a header", "y\n1\n2\n")
    add("one column under blank", "  1  \n2\n")
    add("one column with a missing label", "1\n?\n")
    add("one column, label last", "1\n2\n", "--label=last")

    # Class names.
    iris = 'sepal,species\n5.1,setosa\n4.9,"setosa"\n7.0,versicolor\n6.3,virginica\n5.0,setosa\n'
    add("classes without a file", iris, "--label=species", "--classes=" + CLASS_FILE)
    add("classes from a file", iris, "--label=species", "--classes=" + CLASS_FILE,
        classes=b"virginica\r\n\nversicolor\nother")
    add("classes from an empty file", iris, "--label=species", "--classes=" + CLASS_FILE, classes=b"")
    add("numbers as class names", "2,1\n1.0,2\n2,3\n1,4\n", "--classes=" + CLASS_FILE)
    add("class names with blanks and quotes", '" a ",1\n"b""c",2\n" a ",3\n', "--classes=" + CLASS_FILE, "--no-header")
    add("a missing class label", "a,1\nNA,2\n", "--classes=" + CLASS_FILE, "--no-header", classes=b"a\n")
    add("a class run that fails later", "a,1\nb,x\n", "--classes=" + CLASS_FILE, "--no-header", classes=b"z\n")
    add("classes of an empty table", "", "--classes=" + CLASS_FILE, classes=b"x\r\ny")
    add("class names that a plain line cannot hold", '"a\r",1\n"  ",2\n"\ufeffb",3\n"\t"""\t",4\n',
        "--classes=" + CLASS_FILE, "--no-header")
    add("a class file of quoted names, a mark and blank lines", 'a,1\n" b",2\nc,3\n', "--classes=" + CLASS_FILE,
        "--no-header", classes=b'\xef\xbb\xbf" b"\r\n \t\r\n""\n"x""y"  \n"half\n  c  \n')

    # A named input file: the messages name it.
    add("a named input", "a,b\n1,x\n", from_file=True)
    add("a named input with classes", "s,x\nq,1\nr,2\n", "--classes=" + CLASS_FILE, from_file=True)

    # Header detection: a class name where the label stands is a label, and
    # pandas' header of column numbers is a header.
    iris_data = "5.1,3.5,1.4,0.2,Iris-setosa\n4.9,3.0,1.4,0.2,Iris-setosa\n6.3,3.3,6.0,2.5,Iris-virginica\n"
    for label in ["last", "5"]:
        add(f"iris.data under classes, label {label}", iris_data, "--classes=" + CLASS_FILE, f"--label={label}")
    add("iris.data under classes, label first", "Iris-setosa,5.1,3.5\nIris-virginica,6.3,3.3\n", "--classes=" + CLASS_FILE)
    add("a class label and a text feature on the first line", "setosa,big,3.5\nvirginica,1,2\n", "--classes=" + CLASS_FILE)
    add("a class label in the middle, the label elsewhere", "1,setosa,3.5\n2,virginica,2\n", "--classes=" + CLASS_FILE)
    add("a class label on the first line of one field", "setosa\nvirginica\n", "--classes=" + CLASS_FILE)
    add("a class label past the table's columns", "setosa,1\n", "--classes=" + CLASS_FILE, "--label=3")
    add("a class label, the label by name", "setosa,1\nvirginica,2\n", "--classes=" + CLASS_FILE, "--label=setosa")
    add("a text label without classes, label last", "5.1,Iris-setosa\n4.9,Iris-setosa\n", "--label=last")
    add("pandas' column numbers from 0", "0,1,2,3\n5.1,3.5,0,1\n4.9,3,1.4,0\n", "--label=last")
    add("column numbers from 1 are data", "1,2,3\n0,3.5,1\n", "--label=3")
    add("two column numbers are data", "0,1\n1,0\n")
    add("column numbers from 0 by name", "0,1,2\n1,3.5,7\n", "--label=2", "--skip=1")
    add("column numbers, no header", "0,1,2\n1,3.5,7\n", "--no-header")
    add("column numbers, classes", "0,1,2\nsetosa,3.5,7\n", "--classes=" + CLASS_FILE)
    # Column names: name:TEXT, quoted entries of a list, the message of a
    # column the table lacks.
    years = "1960,1961,first,\"rate, total\",\"\"\"q\"\"\",last\n5,6,7,8,9,10\n"
    add("a year by name:", years, "--label=name:1961")
    add("a year by number", years, "--label=2")
    add("name:first and name:last", years, "--label=name:last", "--skip=name:first")
    add("a quoted name with a comma in a list", years, '--skip="rate, total",1')
    add("a quoted name with a doubled quote", years, '--skip="""q"""')
    add("a quoted range is a name", "a,2-3,c\n1,2,3\n", '--skip="2-3"')
    add("name: before a range is a name", "a,2-3,c\n1,2,3\n", "--skip=name:2-3")
    add("a quote open in a list", years, '--skip=1,"rate')
    add("an empty entry before an open quote", years, '--skip=1,,"rate')
    add("quotes inside an entry", 'a,b"c,d\n1,2,3\n', '--skip=b"c')
    add("an empty name:", "a,,c\n1,2,3\n", "--skip=name:")
    add("a name the header lacks, letter case", years, "--label=FIRST")
    add("a name the header lacks, quotes", years, "--label='first'")
    add("a name the header lacks, quotes in the header", years, "--label=q")
    add("a name the header lacks, quotes and case", years, '--skip="""Q"""')
    add("a name the header lacks, many columns", ",".join(f"c{i}" for i in range(30)) + "\n" + ",".join("1" * 30) + "\n",
        "--label=C7")
    add("a number the table lacks, with a header", years, "--label=9")
    add("a range the table lacks, with a header", years, "--skip=2-9")
    add("a name without a header", "1,2\n3,4\n", "--no-header", "--label=name:1")
    add("a name makes the first line a header", "1960,1961\n1,2\n", "--label=name:1961")
    add("a skipped name makes the first line a header", "1,2,3\n4,5,6\n", "--skip=name:2")
    add("control bytes in the names listed", "a\x01,b\n1,2\n", "--label=A\x01")
    # Booleans are 1 and 0, as features and labels, under the zeros' rule.
    bools = "y,a,b\nTrue,False,True\nFALSE,true,false\nfalse,TRUE,\"False\"\n1,tRUE,0\n"
    add("booleans", bools)
    add("booleans, zeros kept", bools, "-z", "keep")
    add("booleans kept as written", bools, "-p", "keep", "--label=last")
    add("booleans at a precision of 3", bools, "-p", "3", "-z", "keep")
    add("booleans of no header", "True,1.5,False\n0,2,True\n")
    add("a boolean header name is no name", "True,False\n1,2\n", "--label=False")
    add("booleans on the first line under classes", "setosa,True,2\nversicolor,False,1\n", "--classes=" + CLASS_FILE)
    add("booleans in a skipped column", "y,a,b\n1,True,x\n", "--skip=3")
    add("a boolean with a doubled quote is text", 'y,a\n1,"Tr""ue"\n')
    add("booleans padded", "y,a\n1, True \n0,\tFalse\n", "-z", "keep")
    # Under --classes booleans are class names, numbered as they come: a
    # warning where that is not their value.
    classes = "--classes=" + CLASS_FILE
    add("boolean classes, True first", "y,x\nTrue,1\nFalse,2\nTrue,3\n", classes)
    add("boolean classes, False first", "y,x\nfalse,1\ntrue,2\n", classes)
    add("boolean classes, True alone", "y,x\nTRUE,1\n", classes)
    add("boolean classes among others", "y,x\nyes,1\nFalse,2\n", classes)
    add("boolean classes from the file", "y,x\nFalse,1\nTrue,2\n", classes, classes=b"True\nFalse\n")
    add("boolean classes quoted", 'y,x\n"True",1\n"False",2\n', classes)
    add("boolean classes and a failing line", "y,x\nTrue,1\nFalse,x\n", classes)
    # Class names that are numbers compare by value.
    add("class numbers by value", "1,1\n1.0,2\n01,3\n+1,4\n1e0,5\n10e-1,6\n\"1\",7\n-0,8\n0,9\n0.0e5,10\n",
        "--classes=" + CLASS_FILE)
    add("class numbers by value from the file", "1,1\n2.50,2\nx,3\n", "--classes=" + CLASS_FILE, classes=b"2.5\n1.0\nX\n")
    add("class numbers that differ past a double's digits", "0.1,1\n0.1000000000000000055511151231257827,2\n0.10,3\n",
        "--classes=" + CLASS_FILE)
    add("class numbers of huge exponents", "1e400,1\n10e399,2\n1e0000000000000000001,3\n1e1000000000000000000,4\n"
        "10e999999999999999999,5\n1e1000000000000000000,6\n", "--classes=" + CLASS_FILE)
    add("class numbers with a decimal comma", "1,0;1\n1;2\n1.0;3\n", "--classes=" + CLASS_FILE, "--decimal=,")
    add("a class file with two names of one value", "1,1\n1.0,2\n", "--classes=" + CLASS_FILE, classes=b"1.0\n1\n")
    add("booleans are class names", "True,1\nFalse,2\ntrue,3\n1,4\n", "--classes=" + CLASS_FILE, "--no-header")
    add("a class number that fails later is taken back", "1,1\n2.0,x\n", "--classes=" + CLASS_FILE, classes=b"2\n")
    # --missing-label=drop: the line, its other fields checked, gives no
    # output; a note counts them after a run that succeeds.
    drop = "--missing-label=drop"
    add("missing labels left out", "y,x\n1,2\nNA,3\n,4\n5,6\n", drop)
    add("one missing label left out, label last", "x,y\n1,2\n3,NA\n4,5\n", drop, "--label=last")
    add("a missing label in the middle, skipped columns", "a,y,b\n1,?,2\n3,4,5\n", drop, "--label=2", "--skip=3")
    add("a missing label and a bad feature after it", "y,x\nNA,abc\n1,2\n", drop)
    add("a missing label and a bad feature before it", "x,y\nabc,NA\n1,2\n", drop, "--label=last")
    add("a missing label on a short line", "y,x\nNA\n1,2\n", drop)
    add("a missing label on a long line", "y,x\nNA,1,2\n1,2\n", drop)
    add("a missing label on the first line of data", "NA,1\n2,3\n", drop)
    add("a missing quoted label is a name, not missing", 'y,x\n"",1\n', drop)
    # A delimiter that ends every line makes a last column without a name,
    # which --label=last takes: the message names it and the column before.
    add("a trailing delimiter under --label=last", "a,b,y,\n1,2,3,\n", "--label=last")
    add("a trailing delimiter, the label in the empty column by number", "a,b,\n1,2,\n", "--label=3")
    add("a nameless label column in the middle", "a,,y\n1,,3\n", "--label=2")
    add("a nameless first label column", ",a\n,1\n")
    add("a trailing delimiter in R's layout", '"a","b",\n"1",1,2,\n', "--label=last")
    add("a trailing delimiter without a header", "1,2,\n", "--label=last")
    add("a missing class label left out", "a,1\nNA,2\nb,3\n", drop, "--classes=" + CLASS_FILE, "--no-header")
    add("every label missing", "y,x\nNA,1\nNA,2\n", drop)
    add("an empty label under tab", "y\tx\n\t1\n2\t3\n", drop)
    # A blank line of the first line's count of fields under tab: blank, not
    # a line without a label, whichever field the label is.
    for label in ["1", "2"]:
        add(f"a blank line of tabs, label {label}", "a\tb\tc\n1\t2\t3\n \t\t \n4\t5\t6\n7\t8\t9\n", drop, f"--label={label}", "-p", "7")
    add("a missing label and a failure later", "y,x\nNA,1\n2,x\n", drop)
    add("a missing label, error by default", "y,x\nNA,1\n", "--missing-label=error")
    add("a note silenced", "y,x\nNA,1\n2,3\n", drop, "-q")
    add("a note after a warning", ",x,y\n" + "".join(f"{i},{i % 7},{i % 3}\n" for i in range(150)) + "150,1,NA\n", drop, "--label=last")
    add("a missing label, a value it does not take", "y,x\nNA,1\n", "--missing-label=skip")
    add("a missing label on a line longer than a block", "y,x\nNA," + ",".join(["1"] * 150000) + "\n1,2\n", drop)
    add("a missing label last on a line longer than a block", ",".join(["1"] * 150000) + ",NA\n" + ",".join(["1"] * 150001) + "\n",
        drop, "--label=last")
    for line in ["0\n", "1\n", "0,2,3\n", "1,2,4\n", "0,1,1\n", "00,1,2\n", "+0,1,2\n", "0.0,1,2\n", "1,0\n",
                 '"0","1","2"\n', " 0 , 1 ,2\n", "0,1,NA\n", "2,3,4\n", "0,1,2,3,4,5,6,7,8,9,10,11\n", "0,1,2,3,4,5,6,7,8,9,11,10\n",
                 "1,2,3\n", "1,2\n", "01,2,3\n", "1,2,3,4,5,6,7,8,9,10,11,12\n", "1,3,2\n"]:
        add(f"numbers in order or not: {line.strip()}", line + "5,6,7\n" if line.count(",") == 2 else line + "5" + ",6" * line.count(",") + "\n")
    # A header that counts from 1 is warned of, but where it was asked for
    # or a name given forces one.
    add("a header from 1 after skipped lines", "x\n\n1,2,3\n4,5,6\n", "--skip-lines=1")
    add("a header from 1, asked for", "1,2,3\n4,5,6\n", "--header")
    add("a header from 1, refused", "1,2,3\n4,5,6\n", "--no-header")
    add("a header from 1 named by a column option", "1,2,3\n4,5,6\n", "--label=name:3")
    add("a header from 1, quiet", "1,2,3\n4,5,6\n", "-q")
    add("a header from 1 and a failing line", "1,2,3\n4,x,6\n")
    add("a header from 1 in R's layout", "1,2,3\nr,4,5,6\n")

    # Option errors.
    add("--decimal=, with -d ,", "1,2\n", "--decimal=,", "-d", ",")
    add("precision 0", "1,2\n", "-p", "0")
    add("precision 18", "1,2\n", "--precision=18")
    add("zeros of an unknown mode", "1,2\n", "--zeros=some")

    # Lines longer than the default block of 256 KiB, the label last: the
    # line is held whole.
    wide = 40000
    long_line = ",".join(f"{i % 97 * 0.25}" for i in range(wide))
    add("long lines, label last", f"{long_line}\n{long_line}\n", "--label=last")
    add("long lines, label in the middle, a failure at the end",
        f"{long_line}\n{long_line[:-1]}x\n", f"--label={wide // 2}")
    # A quote's fault on a line longer than a block, the label first: the
    # message quotes the rest of the line, whatever the block size, and the
    # blanks before the first field, however many blocks they fill.
    add("text after a closing quote on a long line, CR LF", 'y,x\n1,"' + "a" * 262138 + '"x\r\n3,4\n')
    add("text after a closing quote past a block of the line", 'y,x\n1,"' + "a" * 300000 + '"x,' + "2," * 1000 + '3\n')
    add("text after a closing quote after blanks, label first", 'a,b\n  "1"x,2\n')
    add("text after a closing quote after a block of blanks", 'a,b\n' + " \t" * 140000 + '"1"x,2\n')
    add("an open quote after a block of blanks", 'a,b\n' + " " * 300000 + '"1,2\n')
    # Under blanks as the delimiter the blanks before a later field are the
    # delimiter: a quote's fault quotes the field from its quote, however
    # many blocks the blanks before it fill, tabs among them.
    add("text after a closing quote after a block of blanks under blank, second field",
        'a b c\n1' + " \t" * 140000 + '"2"x 3\n', "-d", "blank")
    # The first record goes on while the delimiter that its text shows so
    # far keeps a quote open: here ',' then ';', until ',' again closes it
    # on line 2 with text after it. The message quotes that line's end, not
    # the record's.
    add("text after a closing quote in a first record that goes on past it", 'y,"a\nb"x;;"c\nd",2,3,4\n1,2,3,4\n')
    add("text after a closing quote after tabs across a block under blank, Mac line ends",
        '1\r2\r1' + "\t" * 262140 + '";b ;5;",2"  1"\r2\r', "-d", "blank")
    # A number longer than the output buffer, written as it stands.
    huge = "1." + "7" * 3_000_000
    add("a number longer than the output buffer, kept", f"y,x\n1,{huge}\n2,-{huge}\n", "-p", "keep")
    add("a number longer than the output buffer, kept, label last", f"x,y\n{huge},1\n0.{'0' * 3_000_000},2\n",
        "-p", "keep", "--label=last")
    add("a label longer than the output buffer, kept", f"{huge},1\n", "-p", "keep")
    add("long header and lines", ",".join(f"c{i}" for i in range(wide)) + f"\n{long_line}\n",
        f"--label=c{wide - 1}", f"--skip=c0,2-{wide // 3}")

    # Zeros dropped before the batch code: lines of zeros alone, zeros of
    # every form (the ones dropped early and the ones the writer drops)
    # across the batches' 32 lanes and the search's 64-byte windows, beside
    # quoted fields, missing values, blanks, a lone CR and text that starts
    # with a 0; a zero label, a zero in a skipped, a weight's and a
    # categorical column, which stay; and all of it with the zeros kept.
    zero_forms = ["0", "0", "0", "-0", "+0", "0.0", "00", "0.", ".0", "0e5", '"0"', " 0 ", "0x", "0 1", "0\r1", "NA", "", "0,0"]
    zero_lines = ["0," * 40 + "0", "1," + "0," * 63 + "0", "0," * 70 + "0.5"]
    for i in range(60):
        zero_lines.append(",".join(zero_forms[(i * 5 + j * 7) % len(zero_forms)] if (i + j) % 4 else "0" for j in range(41)))
    zero_table = "\n".join(zero_lines) + "\n"
    for args in [["--no-header"], ["--no-header", "-l", "last"], ["--no-header", "-z", "keep"], ["--no-header", "-s", "2-5", "-l", "7"],
                 ["--no-header", "--weight=3", "-l", "2"], ["--no-header", "-c", "4", "-l", "last"], ["--no-header", "-p", "keep"],
                 ["--no-header", "-d", "blank"], ["--no-header", "--index-base=0"], ["--no-header", "-z", "keep", "-p", "keep"]]:
        add(f"zeros of every form, {args}", zero_table, *args)
    zeros_only = "".join(",".join(["0"] * 41) + ("\r\n" if i % 3 == 0 else "\n") for i in range(50))
    for args in [["--no-header"], ["--no-header", "-l", "last"], ["--no-header", "-z", "keep"], ["--no-header", "-p", "keep"]]:
        add(f"lines of zeros alone, {args}", zeros_only, *args)
    add("zeros under blanks, tabs and CR LF", "".join(" 0\t0  0 1\t-0 0\r\n" for _ in range(40)), "-d", "blank", "--no-header")
    add("zeros under tab", "".join("0\t0\t\t0\t1\t0 \t0\n" for _ in range(40)), "-d", "tab", "--no-header")
    add("zeros under ; with a decimal comma", "".join("0;0,0;0;1,5;-0;0\n" for _ in range(40)), "--decimal=,", "--no-header")
    add("zeros under a header and a class file", "y,a,b,c\n" + "".join(f"{i % 3},0,{i % 2},0\n" for i in range(80)),
        f"--classes={CLASS_FILE}")
    add("zeros and a failure after them", "".join("1," + "0," * 40 + "2\n" for _ in range(5)) + "1," + "0," * 40 + "x\n", "--no-header")

    # Lines around 32,768 fields and far past it, where a run of the
    # batches holds a single line, and one whose output may outgrow the
    # output buffer is written whole apart before it is copied: every kind
    # of field among them, and a failure at a late field, after which the
    # output ends at the line before.
    kinds = ["0", "1", "2", "-0", "0.0", "3.25", "NA", "", '"7"', "1e3", "0e5", "-7.125"]
    for fields in (32767, 32768, 32769, 100000):
        wide_lines = [",".join(kinds[(i * 7 + j * 5) % len(kinds)] if j % 3 else "0" for j in range(fields)) for i in range(3)]
        wide_table = "\n".join(wide_lines) + "\n"
        for args in [["--no-header"], ["--no-header", "-l", "last", "-p", "keep"], ["--no-header", "-z", "keep", "-l", "9"]]:
            add(f"{fields} fields a line, {args}", wide_table, *args)
        failing = wide_lines[0] + "\n" + wide_lines[1][:-1] + "x\n" + wide_lines[2] + "\n"
        add(f"{fields} fields a line, a failure at the last field of line 2", failing, "--no-header", "-l", "last")

    # Features counted from 0: feature 0 is written by every writer (the
    # batches' lanes, the vector runs after it, the rules, a line read in
    # pieces), zero or not, around the index table's end at 9999.
    numbers = "\n".join(",".join(str((i * 7 + j) % 5 - 1) for j in range(40)) for i in range(60)) + "\n"
    for args in [[], ["-l", "last"], ["-l", "20"], ["-s", "2"], ["-s", "1-3", "-l", "5"], ["-p", "keep"], ["-z", "keep"],
                 ["-p", "3", "-s", "40"], ["--classes=" + CLASS_FILE]]:
        add(f"features from 0, {args}", numbers, "--index-base=0", *args)
    add("features from 0 and from 1 over the index table's end", ",".join(str(i % 3) for i in range(10003)) + "\n", "--index-base=0")
    add("features from 0 on a line longer than a block", f"{long_line}\n{long_line}\n", "--index-base=0")
    add("features from 0, label last, on a long line", f"{long_line}\n", "--index-base=0", "-l", "last")
    add("features from 1, given", "y,a\n1,2\n", "--index-base=1")
    for word in ["2", "01", "", "one", "-1"]:
        add(f"index base {word!r}", "1,2\n", f"--index-base={word}")

    # The weight and the query id: written after the label whatever their
    # columns, by the batches, the rules, and a line read in pieces (which
    # streams only where both come before every feature).
    ranked = "y,w,q,a,b\n1,0.5,3,1,2\n0,2,3,0,5\n1,1,007,4,0\n2,-0,7,1,1\n0,1e-400,0,0,0\n"
    for args in [["--weight=w"], ["--qid=q"], ["--qid=q", "--weight=w"], ["--qid=2", "--weight=3"], ["--qid=q", "-l", "last"],
                 ["--weight=w", "-p", "keep"], ["--weight=w", "-p", "2", "--index-base=0", "-s", "a"], ["--qid=last", "--weight=b"],
                 ["--qid=first", "-l", "2"], ["--weight=q", "--qid=w", "-z", "keep"]]:
        add(f"weight and query id, {args}", ranked, *args)
        add(f"weight and query id on a line longer than a block, {args}",
            "y,w,q,a,b\n" + f"1,0.5,3,{long_line},2\n2,1,4,{long_line},1\n", *args)
    for name, text in [("a query apart", "y,q\n1,1\n1,1\n\n1,2\n1,01\n"), ("a query back after two", "y,q\n1,1\n1,2\n1,3\n1,2\n"),
                       ("a missing query id", "y,q\n1,1\n1,NA\n"), ("a fraction", "y,q\n1,1.0\n"), ("a sign", "y,q\n1,+1\n"),
                       ("an exponent", "y,q\n1,1e2\n"), ("quoted", 'y,q\n1,"2"\n1,"2"""\n'), ("blank around", "y,q\n1, 3 \n"),
                       ("long digits", "y,q\n1,123456789012345678901234567890\n1,0000\n")]:
        add(f"query id: {name}", text, "--qid=q")
        add(f"query id: {name}, a feature at fault first", text.replace("y,q\n", "y,x,q\n").replace("\n1,", "\n1,z,"), "--qid=q")
    for name, text in [("negative", "y,w\n1,-1\n"), ("text", "y,w\n1,heavy\n"), ("missing", "y,w\n1,?\n"), ("too large", "y,w\n1,1e400\n"),
                       ("negative zero", "y,w\n1,-0.0\n"), ("comma", "y;w\n1;2,5\n"), ("quoted", 'y,w\n1,"2"\n')]:
        add(f"weight: {name}", text, "--weight=w")
        add(f"weight: {name}, decimal comma", text.replace(",", ";"), "--weight=w", "--decimal=,")
    for args in [["--qid=y"], ["--weight=1"], ["--qid=q", "--weight=q"], ["--qid=q", "-s", "q"], ["--weight=w", "-s", "1-3", "-l", "a"],
                 ["--qid=z"], ["--weight=9"], ["--qid=last", "--weight=5"], ["--qid=first"]]:
        add(f"weight and query id as options, {args}", ranked, *args)

    # Categorical columns: a feature for each text of a column, after the
    # numeric features, a line's in the order of their numbers whatever the
    # columns' order; quoted or not, blanks around left out, numbers as
    # texts, missing markers none; written by the batches, the rules and a
    # line read in pieces.
    colours = ('y,colour,a,size,b\n1,red,1.5,S,2\n0,"red",0,M,3\n1, blue ,2,S,0\n0,NA,1,"",4\n'
               '1,"say ""hi""",0,1,1\n0,1.0,3,1,NA\n1,red,4,red,5\n2,"",5,?,6\n0,"NA",1,M,1\n')
    for args in [["-c", "colour"], ["-c", "colour,size"], ["--categorical=size,colour"], ["--categorical=2,4"], ["-c", "2-5"],
                 ["-c", "colour", "-l", "last"], ["-c", "colour", "-l", "b", "--index-base=0"], ["-c", "size", "-p", "keep"],
                 ["-c", "size", "-z", "keep", "-s", "a"], ["-c", "colour", "--classes=" + CLASS_FILE],
                 ["-c", "size", "--weight=a", "--qid=b"], ["-c", "colour,colour,2"], ["-c", "first", "-l", "2"],
                 ["-c", "last", "--no-header"]]:
        add(f"categorical, {args}", colours, *args)
        add(f"categorical under tab, {args}", colours.replace(",", "\t"), "-d", "tab", *args)
        add(f"categorical on a line longer than a block, {args}",
            "y,colour,a,size,b\n" + f"1,red,{long_line},S,2\n2,blue,{long_line},red,1\n1,blue,{long_line},S,2\n", *args)
    add("categorical without a header", "1,a,2\n0,b,3\n1,a,4\n", "-c", "2")
    # A name in --categorical makes the first line a header, as one in
    # --skip does: the message lists its names.
    add("a categorical name over a line of numbers", "3,1e-40,-0\n1,2,3\n", "-c", "b")
    # A boolean feature is written with its index as any other: feature 0
    # under --index-base=0 too.
    for args in [["--index-base=0"], ["--index-base=0", "-z", "keep"], ["--index-base=0", "-p", "keep"]]:
        add(f"booleans from feature 0, {args}", "y,b,c\n1,True,1\n0,FALSE,true\n1,false,0\n", *args)
    add("categorical under blank, quoted", '1 "a b" 2\n0 "a b" 3\n1 c 4\n', "-d", "blank", "-c", "2")
    add("categorical, every column", "y,a,b\n" + "".join(f"{i % 2},{i % 7},{i % 5}\n" for i in range(200)), "-c", "a,b")
    add("categorical, many texts", "y,k,x\n" + "".join(f"1,k{i * 7919 % 1000},{i}\n" for i in range(3000)), "-c", "k")
    add("categorical, then a fault", "y,k,x\n1,a,1\n1,b,x\n", "-c", "k")
    add("categorical, a quote fault", 'y,k,x\n1,a,1\n1,"b,1\n', "-c", "k")
    for args in [["-c", "y"], ["-c", "1"], ["-c", "w", "--weight=w"], ["-c", "2-3", "--qid=q"], ["-c", "a", "-s", "a"],
                 ["-c", "1-2", "-l", "2"], ["-c", "zz"], ["-c", "2-9"], ["-c", "0"], ["-c", "a,,b"], ["--categorical="], ["-c"]]:
        add(f"categorical as options, {args}", ranked, *args)

    # The feature map: made, and read back with its categories known or not
    # (each --unknown), against tables whose numeric columns it holds or not;
    # its integers noted by the batches, the rules and a line read in pieces.
    fm = "--features=" + FEATURE_FILE
    made = b"1\ta\tint\n2\tb\tq\n3\tcolour=red\ti\n4\tsize=S\ti\n5\tcolour=blue\ti\n"
    shop = "y,colour,a,size,b\n1,red,2,S,1.5\n0,green,3,M,2\n1,blue,,S,4\n1,red,7,XL,1\n"
    for args in [[], ["--unknown=add"], ["--unknown=drop"], ["--unknown=error"], ["-p", "keep"], ["-z", "keep", "-l", "last"]]:
        add(f"feature map, {args}", shop, "-c", "colour,size", fm, *args, features=made)
        add(f"feature map on a line longer than a block, {args}",
            "y,colour,a,size,b\n" + f"1,red,2,S,{long_line}\n0,green,3,M,1\n", "-c", "colour,size", fm, *args,
            features=made.replace(b"2\tb\tq", b"2\tb\tint"))
    add("feature map made", shop, "-c", "colour,size", fm)
    add("feature map made from 0", shop, "-c", "colour,size", fm, "--index-base=0")
    add("feature map from 0 read", shop, "-c", "colour,size", fm, "--index-base=0",
        features=b"0\ta\tq\n1\tb\tq\n2\tsize=XL\ti\n")
    # A CR at the end of an open quote's text: the text, where no LF ends the
    # line after it; where one does, the CR of a CR LF is the line end.
    add("a quote open to the end, a CR before the table's end", 'a,b\n1,2\n"x,2\r\r')
    add("a quote open to the end, CR CR LF", 'a,b\n1,2\n"x,2\r\r\n')
    add("a quote open over lines, CR LF", 'a,b\n1,2\n"x,2\r\n3\r\r')
    # R's layout moves every field one on: the categories that a map names
    # keep theirs.
    for unknown in ["drop", "error", "add"]:
        add(f"feature map read, R's layout, --unknown={unknown}", '"y" "b" "c"\n"1" 0 2 "x"\n"2" 1 3 "z"\n', "-c", "c", fm,
            f"--unknown={unknown}", features=b"1\tb\tint\n2\tc=x\ti\n3\tc=z\ti\n")
    add("feature map, no header", "1,a,2\n0,b,3.5\n1,a,\n", "--no-header", "-c", "2", fm)
    add("feature map, no header, read", "1,a,2\n0,b,3\n", "--no-header", "-c", "2", fm, "--unknown=error",
        features=b"1\t3\tint\n2\t2=b\ti\n")
    add("feature map, every category known", shop, "-c", "colour,size", fm, "--unknown=error",
        features=made + b"6\tsize=M\ti\n7\tcolour=green\ti\n8\tsize=XL\ti\n")
    add("feature map of another column's categories", shop, "-c", "colour", "-s", "size", fm,
        features=b"1\ta\tq\n2\tb\tq\n3\tkind=red\ti\n4\tcolour\ti\n5\tcolour=\ti\n")
    add("feature map, a name holding = and a longer column name", 'y,"a","a=b"\n1,b=c,c\n1,x,y\n', "-c", "2,3", fm,
        features=b"1\ta=b=c\ti\n2\ta=b\ti\n")
    add("feature map, names with a tab, a backslash, a CR", 'y,"t\tab","back\\slash",c\n1,2,"x\r\\n",1\n', "-c", "3", fm)
    add("feature map read with escapes", 'y,"t\tab",c\n1,2,"x\\n"\n', "-c", "3", fm, "--unknown=error",
        features=b"1\tt\\tab\tq\n2\tc=x\\\\n\ti\n")
    add("feature map, a hand-made line: BOM, CR, blanks, blank lines, a lone backslash",
        "y,a\\b,c\n1,2,x\n", "-c", "c", fm, features=b"\xef\xbb\xbf \t1\ta\\b\tq \r\n\n  \r\n2\tc=x\ti\n")
    for name, values in [("whole numbers", ["3", "-3.0", "1e3", "120e-1", "0e-999", "-0", "NA", "+7.", "00"]),
                         ("a fraction", ["3", "2.5"]), ("a tiny one", ["1", "1e-400"]), ("a long fraction of zeros", ["1.000000000000000000001"]),
                         ("a shifted fraction", ["1.25e2", "1.255e2"]), ("only missing", ["", "NA"]),
                         ("booleans", ["True", "false", "0"]), ("booleans and a fraction", ["TRUE", "0.5"])]:
        table = "y,n\n" + "".join(f"1,{v}\n" for v in values)
        add(f"feature map types: {name}", table, fm)
        add(f"feature map types: {name}, decimal comma", table.replace(",", ";").replace(".", ","), fm, "--decimal=,")
        add(f"feature map types: {name}, read as int", table, fm, features=b"1\tn\tint\n")
    for name, given in [("another name", b"1\ta\tq\n2\tsize\tq\n"), ("fewer", b"1\ta\tq\n"),
                        ("more", b"1\ta\tq\n2\tb\tq\n3\tc\tq\n"), ("a category first", b"1\tcolour=red\ti\n2\ta\tq\n"),
                        ("a number after a category", b"1\ta\tq\n2\tb\tq\n3\tcolour=red\ti\n4\td\tq\n"),
                        ("one feature, the table two", b"1\ta\tq\n"), ("empty", b""), ("blank lines only", b"\n \r\n\t\n")]:
        add(f"feature map against the table: {name}", shop, "-c", "colour,size", fm, features=given)
    for name, given in [("an index out of order", b"1\ta\tq\n3\tb\tq\n"), ("an index from 0", b"0\ta\tq\n"),
                        ("a type it lacks", b"1\ta\tfloat\n"), ("two fields", b"1\ta\n"), ("four fields", b"1\ta\tq\tx\n"),
                        ("a padded index", b"01\ta\tq\n"), ("blanks inside", b"1 \ta\tq\n"), ("a space for a tab", b"1 a q\n")]:
        add(f"feature map line: {name}", shop, "-c", "colour,size", fm, features=given)
    add("feature map naming missing values", "y,c\n1,\n0,NA\n1,x\n", "-c", "c", fm, "--unknown=error",
        features=b"1\tc=\ti\n2\tc=NA\ti\n3\tc=x\ti\n")
    add("feature map of an empty table", "", fm, features=b"\xef\xbb\xbf1\ta\tq\r\n")
    add("feature map of a header alone", "y,a,b\n", fm, features=b"1\ta\tq\n2\tb\tint\n")
    add("feature map, the run fails", shop + "1,red,x,S,1\n", "-c", "colour,size", fm, features=made)
    for args in [["--unknown=maybe"], ["--unknown="], ["--features="]]:
        add(f"feature map as options, {args}", shop, "-c", "colour", *args)
    return cases


# ---------------------------------------------------------------- random tables


def number_text(r):
    """A number as tables hold them, with '.' for its point."""
    kind = r.random()
    if kind < 0.15:
        return r.choice(["0", "0", "-0", "0.0", "0.00", "0e5", "+0", ".0", "0.", "1e-400", "-1e-400"])
    if kind < 0.35:
        return str(r.randrange(-1000, 1000))
    if kind < 0.55:
        return f"{r.uniform(-100, 100):.{r.randrange(0, 8)}f}"
    if kind < 0.65:
        return repr(r.uniform(-1e6, 1e6))
    if kind < 0.75:
        # Exponents toward both ends of the range; the values too large for
        # a double are left to the faults.
        mantissa = f"{r.uniform(1, 10):.{r.randrange(0, 19)}f}"
        exponent = f"-{r.randrange(0, 330)}" if r.random() < 0.5 else f"{r.choice(['', '+'])}{r.randrange(0, 301)}"
        return f"{r.choice(['', '-', '+'])}{mantissa}{r.choice('eE')}{exponent}"
    if kind < 0.82:
        # Ties and carries at some significant digit.
        digits = "".join(r.choice("0123456789") for _ in range(r.randrange(0, 17)))
        text = f"{r.randrange(1, 10)}{digits}{r.choice(['5', '50', '49', '9999', '5000000001'])}"
        point = r.randrange(0, len(text) + 1)
        return f"{text[:point]}.{text[point:]}" if r.random() < 0.8 else text
    if kind < 0.88:
        return "".join(r.choice("0123456789") for _ in range(r.randrange(17, 30)))
    if kind < 0.92:
        return r.choice([".5", "5.", "+.5", "-5.", "1E5", "1e+05", "00012", "1e-320", "4.9406564584124654e-324",
                         "1.7976931348623157e308", "2.2250738585072014e-308", "0.000012345", "123456789"])
    return f"{r.uniform(-1, 1) * 10.0 ** r.randrange(-20, 20):.{r.randrange(1, 18)}g}"


CLASS_NAMES = ["setosa", "versicolor", "virginica", "a b", "x,y", 'q"t', "1", "2.5", "-", "Class 7",
               " padded ", "x|y", "semi;colon", "tab\tbed"]
TEXTS = ["abc", "hello world", "x,y", 'say "hi"', "", "1", "2.5", "NA", "semi;colon", "pipe|d", "tab\tbed",
         "  spaced  ", "Ünïcödé", "1,5", "'single'"]


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


# Line breaks put into the texts of a table, from a stream of their own so
# that each seed's table keeps what `r` gives it.
LINE_BREAKS = random.Random(0)
BREAK_RATE = [0.0]
WORDS = set(TEXTS) | set(CLASS_NAMES)


def cell(text, r, delimiter, first_line=False):
    """`text` written as a field: quoted where it must be (or at random), with
    blanks around it at random (no tab on the first line, where it would
    count toward the delimiter's detection)."""
    if text in WORDS and LINE_BREAKS.random() < BREAK_RATE[0]:
        text = text + LINE_BREAKS.choice(["\n", "\r\n", "\n\n", "\n#"]) + LINE_BREAKS.choice(["more", "", "1", "x,y"])
    blanks = " " if delimiter == "\t" or first_line else " \t"
    # The first line's other delimiters go in quotes, where they do not count.
    needs = (text.startswith('"') or any(c in text for c in ('"', delimiter, "\n", "\r"))
             or (first_line and any(c in text for c in ",;|\t"))
             or text != text.strip(" \t") or (delimiter == " " and (text == "" or " " in text or "\t" in text)))
    written = quoted(text) if needs or r.random() < 0.03 else text
    if delimiter != " " and r.random() < 0.05:
        written = r.choice(blanks) + written + r.choice(blanks) * r.randrange(0, 3)
    return written


@dataclass
class RandomTable:
    seed: int
    data: bytes
    args: list
    classes: bytes
    summary: str
    features: bytes = None


def foreign_number(text, point, r):
    """`text`, a number with `point` for its point, as a table from another
    locale writes it: the other point, or thousands grouped by either mark
    (a space too), as spreadsheets export them."""
    other = "." if point == "," else ","
    sign = text[:1] if text[:1] in "+-" else ""
    whole, _, fraction = text[len(sign):].partition(point)
    if not whole.isdigit() or "e" in fraction.lower():
        whole, fraction = str(r.randrange(1, 10 ** r.randrange(1, 8))), str(r.randrange(0, 1000))
    if len(whole) < 4:
        whole = str(r.randrange(1, 1000)) + whole.rjust(3, "0")
    grouped = whole[:len(whole) % 3 or 3]
    for i in range(len(whole) % 3 or 3, len(whole), 3):
        grouped += "{mark}" + whole[i:i + 3]
    shape = r.choice(["other point", "grouped", "grouped", "grouped, other point", "grouped by spaces"])
    if shape == "other point":
        return sign + whole + other + (fraction or "0")
    if shape == "grouped":
        return sign + grouped.format(mark=other) + (point + fraction if fraction and r.random() < 0.7 else "")
    if shape == "grouped, other point":
        return sign + grouped.format(mark=point) + (other + fraction if fraction else "")
    return sign + grouped.format(mark=" ") + (point + fraction if fraction else "")


# Every combination of the options that change how a number is read or
# written, each in a table of its own (seeds from COMBINATION_SEED on), its
# numbers now and then written as another locale writes them.
COMBINATIONS = [
    {"delimiter": delimiter, "point": point, "precision": precision, "zeros": zeros, "header": header,
     "classes": classes}
    for delimiter in [",", ";", "\t", "|", " "]
    for point in [".", ","] if not (delimiter == "," and point == ",")
    for precision in ["default", "keep", "any"]
    for zeros in ["drop", "keep"]
    for header in [True, False]
    for classes in [False, True]]
COMBINATION_SEED = 1000
COMBINATION_LINES = 150


def random_table(seed, scale, forced=None):
    """The random table of `seed`; `forced` holds the choices that a
    combination's table makes instead of the random ones, and gives its
    numbers foreign shapes now and then."""
    forced = forced or {}
    r = random.Random(seed)
    # The roughness (stray CRs, ragged blanks, odd blank lines, a number
    # with the other point) draws from a stream of its own, so that each
    # seed's table keeps the shape and values that `r` gives it.
    noise = random.Random(f"rough {seed}")
    mix = random.Random(f"foreign {seed}")
    LINE_BREAKS.seed(f"breaks {seed}")
    BREAK_RATE[0] = LINE_BREAKS.choice([0, 0, 0.05, 0.3])
    foreign_rate = mix.choice([0, 0.0005, 0.002, 0.01]) if forced else 0
    delimiter = forced.get("delimiter", r.choice([",", ";", "\t", "|", " "]))
    point = "," if delimiter != "," and r.random() < 0.3 else "."
    point = forced.get("point", point)
    count = r.choice([1, 2, 3, 4, 6, 9, 14, 25])
    lines = int(r.choice([30, 300, 2000, 6000]) * scale)
    if forced:
        lines = max(10, int(COMBINATION_LINES * scale))
    classes = forced.get("classes", r.random() < 0.25)
    label = r.randrange(count)
    kinds = []
    for column in range(count):
        if column == label:
            kinds.append("label")
        else:
            kinds.append(r.choices(["number", "sparse", "zeros", "text", "skipped number"], [6, 2, 2, 1, 1])[0])
    header = forced.get("header", r.random() < 0.6)
    names = [r.choice(["c", "col ", "x_", "Value-", "n"]) + str(i) for i in range(count)]
    if header and r.random() < 0.3:
        names[r.randrange(count)] = r.choice(["a,b", 'say "hi"', "with space", "7", "1-2", ""])
    args = []
    if r.random() < 0.6 or count == 1:
        given = {"\t": "tab", " ": "blank"}.get(delimiter, delimiter)
        if noise.random() < 0.03:
            given = noise.choice([",", ";", "tab", "|"])  # a wrong one, now and then
        args += ["-d", given]
    if point == ",":
        args.append("--decimal=,")
    header_choice = r.random()
    if header and header_choice < 0.3:
        args.append("--header")
    elif not header and header_choice < 0.3:
        args.append("--no-header")

    def usable(name):
        return header and names.count(name) == 1 and name and "," not in name and not set(name) <= set("0123456789-")

    if label == 0 and r.random() < 0.5:
        pass  # the default, first
    elif label == count - 1 and r.random() < 0.5:
        args.append("--label=last")
    elif usable(names[label]) and r.random() < 0.5:
        args.append(f"--label={names[label]}")
    else:
        args += r.choice([[f"--label={label + 1}"], ["-l", str(label + 1)]])
    # Categorical columns, among the texts and the numbers, from a stream of
    # their own, so that the tables without them stay as they were.
    cats = random.Random(f"categories {seed}")
    categorical = []
    if cats.random() < 0.3:
        categorical = [i for i, kind in enumerate(kinds) if kind in ("text", "number", "sparse") and cats.random() < 0.5]
    skipped = [i for i, kind in enumerate(kinds) if kind in ("text", "skipped number") and i not in categorical]
    words = []
    i = 0
    while i < len(skipped):
        j = i
        while j + 1 < len(skipped) and skipped[j + 1] == skipped[j] + 1:
            j += 1
        if j > i and r.random() < 0.6:
            words.append(f"{skipped[i] + 1}-{skipped[j] + 1}")
            i = j + 1
            continue
        column = skipped[i]
        words.append(names[column] if usable(names[column]) and r.random() < 0.5 else str(column + 1))
        i += 1
    if words:
        args += r.choice([[f"--skip={','.join(words)}"], ["-s", ",".join(words)]])
    if categorical:
        cat_words = [names[i] if usable(names[i]) and cats.random() < 0.5 else str(i + 1) for i in categorical]
        if len(categorical) > 1 and categorical[-1] - categorical[0] == len(categorical) - 1 and cats.random() < 0.5:
            cat_words = [f"{categorical[0] + 1}-{categorical[-1] + 1}"]
        args += cats.choice([[f"--categorical={','.join(cat_words)}"], ["-c", ",".join(cat_words)]])
    precision = r.choice(["default", "keep", *(str(p) for p in range(1, 18))])
    if forced.get("precision", "any") != "any":
        precision = forced["precision"]
    elif forced and precision in ("default", "keep"):
        precision = str(r.randrange(1, 18))
    if precision != "default":
        written = r.choice([[f"--precision={precision}"], ["-p", precision]])
        if not forced and noise.random() < 0.4:
            precision = "default"  # the one most runs use
        else:
            args += written
    zeros = r.choice(["default", "drop", "keep"])
    if forced.get("zeros") == "keep" or (forced and zeros == "keep"):
        zeros = forced["zeros"]
    if zeros != "default":
        args.append(f"--zeros={zeros}")
    class_file = None
    # The choices of the columns a line's output is made of draw from a
    # stream of their own, so that the tables without them stay as they were.
    columns = random.Random(f"columns {seed}")
    if columns.random() < 0.3:
        args.append("--index-base=0")
    # A query id and a weight in columns that hold numbers; the query ids
    # now and then apart, or not digits.
    numeric = [i for i, kind in enumerate(kinds) if kind in ("number", "zeros") and i not in categorical]
    roles = {}
    if numeric and columns.random() < 0.3:
        roles["qid"] = columns.choice(numeric)
    if numeric and columns.random() < 0.3:
        roles["weight"] = columns.choice(numeric)
    for role, column in roles.items():
        args.append(f"--{role}={names[column] if usable(names[column]) and columns.random() < 0.5 else column + 1}")
    if classes:
        args.append("--classes=" + CLASS_FILE)
        if r.random() < 0.5:
            class_file = "".join(name + "\n" for name in r.sample(CLASS_NAMES[:5], 3)).encode()

    # Lines whose label is missing, left out: a stream of its own, so that
    # the other seeds' tables stay as they were.
    dropping = random.Random(f"labels {seed}")
    label_missing_rate = dropping.choice([0, 0, 0, 0.05, 0.5])
    if label_missing_rate:
        args.append("--missing-label=drop")
    missing_rate = {"number": r.choice([0, 0.02, 0.2]), "sparse": 0.7, "zeros": 0.05}
    markers = [m.decode() for m in MARKERS]
    ends = r.choice([["\n"], ["\r\n"], ["\n", "\r\n"]])
    # Without -d the first line sets the delimiter, so a tab between its
    # fields would make it tab.
    detected = "-d" not in args
    # Under blank, runs of spaces and tabs between the fields and at the ends
    # of the lines, as fixed-width exports and hand-aligned files have them.
    ragged = delimiter == " " and noise.random() < 0.8
    edge_rate = noise.choice([0.05, 0.3, 1.0, 1.0]) if ragged else 0
    cr_rate = noise.choice([0.001, 0.01, 0.1]) if noise.random() < 0.3 else 0
    huge_blank = noise.randrange(lines) if lines and noise.random() < 0.03 else None
    # Under --decimal=, now and then a number written with a '.' point, as
    # when tables from two locales are pasted together.
    slip_rate = noise.choice([0.0005, 0.005, 0.02]) if point == "," and noise.random() < 0.7 else 0

    def value(kind):
        if kind == "text":
            text = r.choice(TEXTS)
            if cr_rate and noise.random() < 0.2:
                at = noise.randrange(len(text) + 1)
                text = text[:at] + "\r" + text[at:]
            return text
        if kind != "skipped number" and r.random() < missing_rate.get(kind, 0):
            return r.choice(markers)
        text = number_text(r)
        if kind == "zeros" and r.random() < 0.8:
            text = r.choice(["0", "-0", "0.0", "0e5", "1e-400"])
        if kind == "skipped number" and noise.random() < 0.1:
            return text  # a column left out is never read as a number
        return local(text.replace(".", ",") if point == "," and noise.random() >= slip_rate else text)

    def label_value():
        if classes:
            return r.choice(CLASS_NAMES)
        text = r.choice(["0", "1", "-1", "2", number_text(r)])
        return local(text.replace(".", ",") if point == "," and noise.random() >= slip_rate else text)

    def local(text):
        """A number as this table's own locale writes it, or now and then
        as another one does."""
        return foreign_number(text, point, mix) if foreign_rate and mix.random() < foreign_rate else text

    def blanks(length, tabs=True):
        return "".join(noise.choice(" \t" if tabs else " ") for _ in range(length))

    def row(texts, first):
        if not ragged:
            return delimiter.join(texts)
        tabs = not (first and detected)
        text = texts[0] if texts else ""
        for t in texts[1:]:
            text += blanks(noise.choice([1, 1, 1, 2, 3]), tabs) + t
        if noise.random() < edge_rate:
            text = blanks(noise.randrange(1, 4), tabs) + text
        if noise.random() < edge_rate:
            text += blanks(noise.randrange(1, 4), tabs)
        return text

    def blank_line(plain):
        """A line of spaces and tabs alone: `plain`, or one drawn here."""
        shape = noise.random()
        if shape < 0.4:
            return plain
        if shape < 0.94:
            # As wide as a row of the table, when it is the row's empty cells
            # between tabs, or a few tabs more or less.
            tabs = count - 1 if shape < 0.65 else noise.randrange(0, count + 2)
            return "\t".join(" " * noise.choice([0, 0, 1, 2]) for _ in range(tabs + 1))
        return blanks(noise.randrange(65, 700))  # past a small block

    def stray_cr(texts, fields):
        """A lone CR somewhere in one of the fields: inside its text, or
        around the quotes of a quoted one."""
        j = noise.randrange(len(texts))
        text = texts[j]
        place = noise.choice(["inside", "inside", "around quotes"])
        if place == "inside":
            at = noise.randrange(len(text) + 1)
            texts[j] = text[:at] + "\r" + text[at:]
            return
        core = text.strip(" \t")
        if not (len(core) >= 2 and core.startswith('"') and core.endswith('"')):
            core = quoted(fields[j] if j < len(fields) else core)
        if noise.random() < 0.75:
            texts[j] = core + "\r" + noise.choice(["", "", " ", "\r", "x", "junk", '"'])
        else:
            texts[j] = "\r" + core

    out = []
    if r.random() < 0.1:
        out.append("\ufeff")
    if header:
        names_row = [cell(name, r, delimiter, True) for name in names]
        if cr_rate and noise.random() < cr_rate:
            stray_cr(names_row, names)
        out.append(row(names_row, True) + r.choice(ends))
    fault_line = r.randrange(lines) if r.random() < 0.35 else None
    # A second fault, which may come before the first: a short or long line,
    # or a number written with the other decimal point.
    rough_fault = None
    if lines and noise.random() < (0.9 if ragged else 0.7 if point == "," else 0.4):
        rough_kinds = ["count"] + (["other point"] * (1 if ragged else 2) if point == "," else [])
        rough_fault = noise.randrange(lines), noise.choice(rough_kinds)
    if ragged and noise.random() < 0.4:
        ends = ["\r\n"]  # blank-separated text from Windows tools: padded, with CR LF
    padded_short = noise.randrange(max(1, lines // 2)) if ragged and lines and noise.random() < 0.8 else None
    query = 0
    for line in range(lines):
        if r.random() < 0.01:
            out.append(blank_line(r.choice(["", " ", "\t", "  \t "])) + r.choice(ends))
        if line == huge_blank:
            # Longer than the default block of 256 KiB.
            piece = blanks(noise.randrange(1, 30)) + "\t"
            out.append(piece * (262144 // len(piece) + 1) + noise.choice(ends))
        fields = [label_value() if kind == "label" else value(kind) for kind in kinds]
        if "qid" in roles:
            query += columns.random() < 0.2
            fields[roles["qid"]] = (columns.choice([str(query), f"0{query}"]) if columns.random() > 0.003
                                    else columns.choice(["1", "x", "-1", "", "2.5", str(max(0, query - 2))]))
        if "weight" in roles:
            fields[roles["weight"]] = (columns.choice(["1", "0", "2", "10", "3e2", "-0", f"0{point}5"]) if columns.random() > 0.003
                                       else columns.choice(["-1", "NA", "w", "1e400"]))
        texts = [cell(text, r, delimiter, not header and line == 0) for text in fields]
        if label_missing_rate and dropping.random() < label_missing_rate and (header or line > 0):
            texts[label] = cell(dropping.choice(markers), dropping, delimiter)
        if line == fault_line:
            fault = r.choice(["text", "too large", "count", "open quote", "after quote", "missing label",
                              "text label", "decimal comma"])
            if noise.random() < 0.3:
                fault = noise.choice(["texts", "thousands"])
            feature_columns = [i for i, kind in enumerate(kinds) if kind in ("number", "sparse", "zeros")] or [label]
            column = r.choice(feature_columns)
            if fault == "text":
                texts[column] = cell(r.choice(["abc", "inf", "0x1A", "Yes", "1.2.3", "- 1"]), r, delimiter)
            elif fault == "too large":
                texts[r.choice([column, label])] = r.choice(["1e400", "-2e308", "1" + "0" * 400])
            elif fault == "count":
                if r.random() < 0.5 or count == 1:
                    texts.append(cell(number_text(r), r, delimiter))
                else:
                    texts.pop(r.randrange(count))
            elif fault == "open quote":
                texts[column] = '"' + r.choice(["abc", "1", ""])
            elif fault == "after quote":
                texts[column] = '"1"' + r.choice(["x", "2", ' y'])
            elif fault == "missing label":
                texts[label] = cell(r.choice(markers), r, delimiter)
            elif fault == "text label":
                texts[label] = cell(r.choice(["setosa", "yes"]), r, delimiter)
            elif fault == "decimal comma":
                texts[column] = quoted("1,5") if delimiter == "," else "1,5"
            elif fault == "texts":
                for other in noise.sample(range(count), noise.randrange(1, count + 1)):
                    texts[other] = cell(noise.choice(["abc", "x y", "True", "1.2.3"]), noise, delimiter)
            elif fault == "thousands":
                grouped = noise.choice(["50,708", "1,234,567.5", "1.234.567", "-2.500,75", "3.615"])
                texts[noise.choice([column, label])] = quoted(grouped) if delimiter in grouped else grouped
        if rough_fault is not None and line == rough_fault[0]:
            feature_columns = [i for i, kind in enumerate(kinds) if kind in ("number", "sparse", "zeros")] or [label]
            if rough_fault[1] == "other point":
                number = number_text(noise)
                if "." not in number:
                    number = f"{noise.randrange(-99, 100)}.{noise.randrange(0, 1000):03d}"
                column = label if noise.random() < 0.4 else noise.choice(feature_columns)
                texts[column] = cell(number, noise, delimiter)
            elif noise.random() < 0.3 or count == 1:
                texts.append(cell(number_text(noise), noise, delimiter))
            elif ragged and noise.random() < 0.5:
                texts[-1] = ""  # the last value left out, and the blanks before it left in
            else:
                texts.pop(noise.randrange(count))
        end = r.choice(ends)
        if cr_rate and noise.random() < cr_rate:
            stray_cr(texts, fields)
        if cr_rate and noise.random() < cr_rate:
            end = "\r" + end
        text = row(texts, not header and line == 0)
        if line == padded_short and count > 1:
            # The last value left out of an aligned row, its padding kept.
            text = row(texts[:-1], False) + blanks(noise.randrange(0, 3)) + "\t"
            end = "\r\n" if noise.random() < 0.7 else end
        out.append(text + end)
    # The lines around the table, from a stream of their own: comment lines
    # (with --comment, or a '#' line without it, which the message names),
    # lines before the table that --skip-lines leaves out, Excel's sep=
    # line, and Mac line ends.
    around = random.Random(f"lines {seed}")
    lines_shape = []
    head = 1 if out and out[0] == "\ufeff" else 0
    comment = None
    if around.random() < 0.15:
        comment = around.choice([m for m in "#%!;/" if m != delimiter and m != point])
        for _ in range(around.randrange(1, 6)):
            at = around.randrange(head, len(out) + 1)
            out.insert(at, around.choice(["", " ", "\t "]) + comment + around.choice(["", " a note", "1,2,3", '"', "x\t\ty"])
                       + around.choice(ends))
        args.append(f"--comment={comment}")
        lines_shape.append(f"comment lines {comment!r}")
    elif around.random() < 0.05:
        out.insert(around.randrange(head, len(out) + 1), "# a note, 1,2\n")
        lines_shape.append("a '#' line without --comment")
    if around.random() < 0.1:
        skipped = [around.choice(["178,13,class_0,class_1", "a title", "", "x;y;z", '"open', "\t"]) + around.choice(ends)
                   for _ in range(around.randrange(1, 4))]
        out[head:head] = skipped
        args.append(f"--skip-lines={len(skipped)}")
        lines_shape.append(f"{len(skipped)} lines skipped")
    if delimiter != " " and around.random() < 0.06:
        out.insert(head, f"sep={delimiter}" + around.choice(ends))
        lines_shape.append("a sep= line")
    text = "".join(out)
    if r.random() < 0.2:
        text = text.rstrip("\r\n")
    if cr_rate and noise.random() < 0.3:
        text += noise.choice(["\r", "\r\r", "\r\r\n"])
    if around.random() < 0.08:
        # Excel for Mac's line ends, and now and then a Windows one among them.
        text = text.replace("\r\n", "\n").replace("\n", "\r")
        if around.random() < 0.3:
            text = text.replace("\r", "\r\n", 1)
        lines_shape.append("Mac line ends")
    summary = (f"seed {seed}: {lines} lines of {count} columns, delimiter {delimiter!r}, point {point!r}, "
               f"header {header}, args {args}")
    rough = [*(["ragged blanks"] if ragged else []), *([f"stray CRs at {cr_rate}"] if cr_rate else []),
             *([f"a blank line past 256 KiB before line {huge_blank + 1}"] if huge_blank is not None else []),
             *([f"{rough_fault[1]} on row {rough_fault[0] + 1}"] if rough_fault else []),
             *([f"'.' points at {slip_rate}"] if slip_rate else []),
             *([f"foreign numbers at {foreign_rate}"] if foreign_rate else []), *lines_shape]
    if rough:
        summary += f"; {', '.join(rough)}"
    # A feature map, from a stream of its own: none, or the one the first
    # half of the table makes, so that the second half's categories are
    # now known, now not.
    maps = random.Random(f"features {seed}")
    feature_file = None
    if maps.random() < 0.25:
        args = args + ["--features=" + FEATURE_FILE]
        if maps.random() < 0.6:
            half = text.encode()[:len(text) // 2]
            made = csv_reference.run(args + ["-"], half[:half.rfind(b"\n") + 1], class_file)
            feature_file = made.features
            args += maps.choice([[], ["--unknown=add"], ["--unknown=drop"], ["--unknown=error"]])
            summary += f"; a feature map of the first half: {feature_file is not None}"
    return RandomTable(seed, text.encode(), args, class_file, summary, feature_file)


# ---------------------------------------------------------------- running


def expected_result(case, usage):
    """What the reference says the program must give: standard output,
    exit status, standard error, and the class file afterwards (None: absent)."""
    outcome = csv_reference.run(case.args + [INPUT_FILE if case.from_file else "-"], case.data, case.classes, case.features)
    error = b"".join(f"sparsify-csv: warning: {w}\n".encode("utf-8", "surrogateescape") for w in outcome.warnings)
    error += b"".join(f"sparsify-csv: note: {n}\n".encode("utf-8", "surrogateescape") for n in outcome.notes)
    if outcome.message is not None:
        error = f"sparsify-csv: {outcome.message}\n".encode("utf-8", "surrogateescape")
        if outcome.usage:
            error += usage
    classes = outcome.classes if outcome.classes is not None else case.classes
    features = outcome.features if outcome.features is not None else case.features
    return outcome.output, outcome.status, error, classes, features


def program_result(cli, path, case, folder):
    for name in (CLASS_FILE, FEATURE_FILE, INPUT_FILE):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    if case.classes is not None:
        with open(os.path.join(folder, CLASS_FILE), "wb") as f:
            f.write(case.classes)
    if case.features is not None:
        with open(os.path.join(folder, FEATURE_FILE), "wb") as f:
            f.write(case.features)
    if case.from_file:
        with open(os.path.join(folder, INPUT_FILE), "wb") as f:
            f.write(case.data)
    chosen = [f"--path={path}"] if path is not None else []
    run = subprocess.run([*cli, *chosen, *case.args, INPUT_FILE if case.from_file else "-"], cwd=folder,
                         input=b"" if case.from_file else case.data, capture_output=True, timeout=TIMEOUT)
    files = []
    for name in (CLASS_FILE, FEATURE_FILE):
        files.append(None)
        if os.path.exists(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                files[-1] = f.read()
    left = sorted(set(os.listdir(folder)) - {CLASS_FILE, FEATURE_FILE, INPUT_FILE})
    return run.stdout, run.returncode, run.stderr, files[0], files[1], left


# The C++ reference's status for a command line that it leaves to the
# Python one (a usage error of the options themselves).
NOT_HANDLED = 3


def reference_result(reference, case, folder):
    """The C++ reference's result, as program_result gives the program's;
    None where it leaves the command line to the Python reading."""
    got = program_result(reference, None, case, folder)
    return None if got[1] == NOT_HANDLED else got


def compare_references(what, expected, got):
    """The Python reading's result against the C++ one's: the same output,
    status, class file and first line of standard error (the usage text
    that follows a usage error is the program's, not a reading's)."""
    out, status, error, classes, features = expected
    first_line = error.split(b"\n", 1)[0] + b"\n" if error and status != 0 else error
    return compare(f"{what} (the C++ reference against the Python one)", (out, status, first_line, classes, features), got)


def first_difference(expected, got):
    """Where two outputs part: the line number and both lines."""
    expected_lines = expected.split(b"\n")
    got_lines = got.split(b"\n")
    for number, (a, b) in enumerate(zip(expected_lines, got_lines), 1):
        if a != b:
            return f"output line {number}: expected {a[:300]!r}, got {b[:300]!r}"
    return f"expected {len(expected_lines) - 1} output lines, got {len(got_lines) - 1}"


def compare(what, expected, got):
    """The differences between the reference's result and the program's, as
    lines of text."""
    out, status, error, classes, features = expected
    got_out, got_status, got_error, got_classes, got_features, left = got
    problems = []
    if got_out != out:
        problems.append(first_difference(out, got_out))
    if got_status != status:
        problems.append(f"exit status {got_status}, expected {status}")
    if got_error != error:
        problems.append(f"stderr {got_error[:600]!r}, expected {error[:600]!r}")
    if got_classes != classes:
        problems.append(f"class file {got_classes!r}, expected {classes!r}")
    if got_features != features:
        problems.append(f"feature map {got_features!r}, expected {features!r}")
    if left:
        problems.append(f"files left in the folder: {left}")
    return [f"{what}: {problem}" for problem in problems]


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("--"):
        print(__doc__)
        return 2
    cli = [os.path.abspath(args[0])]
    emulator = None
    only_seed = None
    scale = 1.0
    reference = None
    for arg in args[1:]:
        if arg.startswith("--reference="):
            reference = [os.path.abspath(arg[len("--reference="):])]
        elif arg.startswith("--seed="):
            only_seed = int(arg[7:])
        elif arg.startswith("--scale="):
            scale = float(arg[8:])
        elif arg.startswith("--emulator="):
            # A cross-built program, run under qemu-user.
            cli.insert(0, arg[len("--emulator="):])
            emulator = arg[len("--emulator="):]
        else:
            print(f"unknown argument: {arg}")
            return 2
    if reference is not None and emulator is not None:
        reference.insert(0, emulator)
    compared = 0  # cases and tables that both references read
    paths = subprocess.run([*cli, "--available-paths"], capture_output=True, text=True, check=True).stdout.split()
    usage = subprocess.run([*cli, f"--path={paths[0]}", "--help"], capture_output=True, check=True).stdout
    if not usage.startswith(b"Usage: sparsify-csv"):
        print(f"--help printed {usage!r}")
        return 1

    failures = []
    checked = 0
    random_bytes = 0
    with tempfile.TemporaryDirectory(prefix="csv-differential-") as folder:
        cases = [] if only_seed is not None else hard_cases()
        for case in cases:
            expected = expected_result(case, usage)
            for path in paths:
                failures += compare(f"{case.name} [{path}] {case.args}",
                                    expected, program_result(cli, path, case, folder))
            if reference is not None and (got := reference_result(reference, case, folder)) is not None:
                failures += compare_references(f"{case.name} {case.args}", expected, got)
                compared += 1
            checked += 1
        seeds = [only_seed] if only_seed is not None else [
            *range(1, 121), *range(COMBINATION_SEED, COMBINATION_SEED + len(COMBINATIONS))]
        for seed in seeds:
            combination = seed - COMBINATION_SEED
            made = random_table(seed, scale, COMBINATIONS[combination] if 0 <= combination < len(COMBINATIONS) else None)
            case = Case(f"random table {seed}", made.data, made.args, made.classes, made.features)
            expected = expected_result(case, usage)
            found = []
            for path in paths:
                found += compare(f"[{path}]", expected, program_result(cli, path, case, folder))
            if reference is not None and (got := reference_result(reference, case, folder)) is not None:
                found += compare_references("", expected, got)
                compared += 1
            random_bytes += len(made.data)
            if found:
                kept = tempfile.mkdtemp(prefix=f"csv-differential-seed-{seed}-")
                with open(os.path.join(kept, "table.csv"), "wb") as f:
                    f.write(made.data)
                if made.classes is not None:
                    with open(os.path.join(kept, CLASS_FILE), "wb") as f:
                        f.write(made.classes)
                if made.features is not None:
                    with open(os.path.join(kept, FEATURE_FILE), "wb") as f:
                        f.write(made.features)
                failures.append(f"{made.summary} (kept in {kept}; rerun with --seed={seed}):\n  "
                                + "\n  ".join(found))
    summary = (f"{checked} hand-picked cases and {len(seeds)} random tables ({random_bytes / 1e6:.1f} MB)"
               f" on the paths {' '.join(paths)}")
    if reference is not None:
        summary += f"; the two references compared on {compared} of them"
    return verdict.finish("csv_differential_test", summary, failures, shown=30)


if __name__ == "__main__":
    sys.exit(main())
