#!/usr/bin/env python3
"""Runs the sparsify-csv binary the way its users do and checks what they see.

Each case gets a fresh temporary folder as its working directory and checks
the exact standard output, standard error and exit status (0 success, 1 the
input, the conversion or the output failed, 2 a usage error with the usage
after the message), and every entry of the folder afterwards: an output file
appears whole on success and not at all after a failure, a file that stood
under its name before a failure is left byte for byte, and no temporary file
is left behind. Unless a case reads standard input, its standard input is a
pipe that never ends, so that a program that waited for it would hang.

A failure case that writes to a file runs twice: with no file under the
output's name before, and with an older one that must survive it.

    python3 csv_cli_test.py path/to/sparsify-csv [unittest options, e.g. -v -k classes]
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from dataclasses import dataclass, field, replace

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/: the shared modules
from cli.cli_test import CWD, DIR, FIFO, HardLink, Symlink, open_fifo_writer, populate, snapshot

LINUX = sys.platform.startswith("linux")
try:
    import resource
except ImportError:  # Windows
    resource = None

PROGRAM = None  # set from the command line
TIMEOUT = 10  # seconds; only there to turn a hang into a failure
# The line end of standard error: the program writes its output as bytes on
# every system, but its messages as text (CR LF on Windows).
MESSAGE_NEWLINE = "\n"

USAGE_START = "Usage: sparsify-csv [OPTIONS] INPUT [OUTPUT]\n"
OPTIONS = ("-d", "--delimiter=", "--header", "--no-header", "-l", "--label=", "-s", "--skip=",
           "--decimal=", "--classes=", "--missing-label=", "-z", "--zeros=", "-p", "--precision=", "--comment=", "--skip-lines=",
           "--for=", "-q", "--quiet", "--help", "--version")
USAGE = None  # what --help prints, read from the program once

OUTPUT = "out.svm"  # the output file of the cases
TABLE = "name,x,y\n1,0,2.5\n-1,3.25,0\n"
SPARSE = "1 2:2.5\n-1 1:3.25\n"
OLD_OUTPUT = "an older output that a failed run must leave as it is\n" * 3
IRIS = "length,species\n5.1,setosa\n7.0,versicolor\n6.3,virginica\n4.9,setosa\n"


# --- Running the program -----------------------------------------------------

def command(args):
    """The command line that runs the program with `args`; the one place to
    change to run it through another loader."""
    return [PROGRAM, *args]


KEEP_OPEN = object()  # stdin: a pipe whose writing end stays open throughout
CLOSED = object()     # stdin: no file descriptor 0 at all


@dataclass(frozen=True)
class StdinFile:
    """stdin: the file `name` of the case's folder itself, as `< name` gives."""
    name: str


def close_stdin():
    os.close(0)


def limit_file_size(size):
    """A preexec_fn: files written may not pass `size` bytes, and a write past
    that fails (EFBIG), as on a full disk, instead of raising SIGXFSZ."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def run(args, cwd, stdin=KEEP_OPEN, stdout=subprocess.PIPE, file_size=None):
    """Runs the program to its end; returns (stdout, stderr, exit status).
    `stdin` is bytes to feed (then end of file), KEEP_OPEN or CLOSED;
    `file_size` caps the size of the files it writes."""
    held = None
    before = limit_file_size(file_size) if file_size else None
    if stdin is KEEP_OPEN:
        read_end, held = os.pipe()
        source, feed = read_end, None
    elif stdin is CLOSED:
        source, feed, before = subprocess.DEVNULL, None, close_stdin
    elif isinstance(stdin, StdinFile):
        source, feed = open(os.path.join(cwd, stdin.name), "rb"), None
    else:
        source, feed = subprocess.PIPE, stdin
    proc = subprocess.Popen(command(args), cwd=cwd, stdin=source, stdout=stdout,
                            stderr=subprocess.PIPE, preexec_fn=before)
    if held is not None:
        os.close(read_end)
    try:
        out, err = proc.communicate(feed, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        # Under Wine a program's own processes may keep its output open
        # after the launcher is killed: the wait for them has an end too.
        try:
            proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        raise AssertionError(f"{command(args)} still running after {TIMEOUT} s")
    finally:
        if held is not None:
            os.close(held)
        if isinstance(stdin, StdinFile):
            source.close()
    return out, err, proc.returncode


def stderr_for(message, status):
    """What standard error holds after `message` (without "sparsify-csv: "
    and the line end): the message, and the usage after a usage error."""
    if not message:
        return b""
    text = f"sparsify-csv: {message}\n" + (USAGE if status == 2 else "")
    return text.replace("\n", MESSAGE_NEWLINE).encode()


# --- The cases ---------------------------------------------------------------

@dataclass(frozen=True)
class Case:
    name: str
    args: tuple
    status: int = 0
    message: str = ""                           # on standard error, see stderr_for()
    stdout: str = ""
    files: dict = field(default_factory=dict)   # the folder before the run
    writes: dict = field(default_factory=dict)  # files the program creates or replaces
    stdin: object = KEEP_OPEN                   # see run()


def failure(name, args, status, message, files=None, stdout="", stdin=KEEP_OPEN):
    return Case(name, args, status, message, stdout, files if files is not None else {"t.csv": TABLE},
                stdin=stdin)


def table(name, text, message, *options, stdout=""):
    """A table that cannot be converted, read from a file to out.svm and
    from standard input to standard output (`stdout` there: the lines before
    the failing one)."""
    at = f"t.csv:{message}" if message[0].isdigit() else message
    return [failure(f"{name}_to_file", (*options, "t.csv", OUTPUT), 1, at, {"t.csv": text}),
            failure(f"{name}_from_stdin", (*options, "-"), 1, f"(standard input):{message}", {},
                    stdout, text.encode())]


def usage(name, args, message):
    return failure(name, args, 2, message)


CASES = [
    # Success: nothing printed, the output where it was asked for.
    Case("file_to_file", ("t.csv", OUTPUT), files={"t.csv": TABLE}, writes={OUTPUT: SPARSE}),
    Case("file_to_stdout", ("t.csv",), stdout=SPARSE, files={"t.csv": TABLE}),
    Case("file_to_dash", ("t.csv", "-"), stdout=SPARSE, files={"t.csv": TABLE}),
    Case("stdin_to_stdout", ("-",), stdout=SPARSE, stdin=TABLE.encode()),
    Case("stdin_to_dash", ("-", "-"), stdout=SPARSE, stdin=TABLE.encode()),
    Case("stdin_to_file", ("-", OUTPUT), writes={OUTPUT: SPARSE}, stdin=TABLE.encode()),
    Case("options_after_the_names", ("t.csv", OUTPUT, "-z", "keep", "--precision=2"),
         files={"t.csv": TABLE}, writes={OUTPUT: "1 1:0 2:2.5\n-1 1:3.2 2:0\n"}),
    Case("features_from_zero", ("--index-base=0", "t.csv", OUTPUT), files={"t.csv": TABLE},
         writes={OUTPUT: "1 1:2.5\n-1 0:3.25\n"}),
    Case("weight_and_query_id", ("--qid=q", "--weight=w", "t.csv", OUTPUT), files={"t.csv": "y,a,w,q\n1,2,0.5,01\n0,3,2,1\n1,0,1,2\n"},
         writes={OUTPUT: "1:0.5 qid:1 1:2\n0:2 qid:1 1:3\n1:1 qid:2\n"}),
    Case("categorical_columns", ("-c", "colour,4", "t.csv", OUTPUT), files={"t.csv": "y,colour,a,size\n1,red,2,S\n0,blue,3,S\n1,red,,M\n"},
         writes={OUTPUT: "1 1:2 2:1 3:1\n0 1:3 3:1 4:1\n1 2:1 5:1\n"}),
    Case("categorical_long_option_from_zero", ("--categorical=2", "--index-base=0", "--no-header", "t.csv"), files={"t.csv": "1,b,7\n0,a,8\n1,b,9\n"},
         stdout="1 0:7 1:1\n0 0:8 2:1\n1 0:9 1:1\n"),
    Case("names_after_double_dash", ("--", "-t.csv", "-o"), files={"-t.csv": TABLE},
         writes={"-o": SPARSE}),
    Case("crlf_input_gives_the_bytes_of_lf", ("crlf.csv", OUTPUT),
         files={"crlf.csv": TABLE.replace("\n", "\r\n")}, writes={OUTPUT: SPARSE}),
    Case("empty_input_gives_an_empty_file", ("empty.csv", OUTPUT), files={"empty.csv": ""},
         writes={OUTPUT: ""}),
    Case("output_in_subfolder", ("t.csv", "sub/out.svm"), files={"t.csv": TABLE, "sub": DIR},
         writes={"sub/out.svm": SPARSE}),
    Case("names_with_spaces_and_shell_characters", ("my t;$x.csv", "o u'&t.svm"),
         files={"my t;$x.csv": TABLE}, writes={"o u'&t.svm": SPARSE}),
    Case("absolute_names", (CWD + "/t.csv", CWD + "/out.svm"), files={"t.csv": TABLE},
         writes={OUTPUT: SPARSE}),
    Case("help_with_other_arguments", ("--help", "t.csv", OUTPUT, "-z", "keep"), stdout="@USAGE@",
         files={"t.csv": TABLE}),

    # Warnings: after the files are whole, the status 0; none with -q, and
    # none after a failure.
    Case("warning_of_a_row_index", ("--label=y", "t.csv", OUTPUT), 0,
         "warning: column 1 has no name and counts 0, 1, 2, ... over all 3 records: a row index, as pandas' to_csv()"
         " writes it, is no feature (on sorted data it gives the label away); to leave it out, use --skip=1",
         files={"t.csv": ",x,y\n0,5,1\n1,6,0\n2,7,1\n"}, writes={OUTPUT: "1 2:5\n0 1:1 2:6\n1 1:2 2:7\n"}),
    Case("warning_of_a_row_index_as_the_label", ("t.csv",), 0,
         "warning: column 1 has no name and counts 1, 2, 3, ... over all 3 records: a row index, as R's write.csv()"
         " writes it, is no label; give the label's column with --label=COL, and --skip=1",
         stdout="1 1:5\n2 1:6\n3 1:7\n", files={"t.csv": '"","x"\n"1",5\n"2",6\n"3",7\n'}),
    Case("quiet_silences_warnings", ("-q", "t.csv", OUTPUT), files={"t.csv": '"","x"\n"1",5\n"2",6\n"3",7\n'},
         writes={OUTPUT: "1 1:5\n2 1:6\n3 1:7\n"}),
    Case("quiet_long_silences_warnings", ("--quiet", "--label=x", "-"), stdout="5 1:1\n6 1:2\n7 1:3\n",
         stdin=b'"","x"\n"1",5\n"2",6\n"3",7\n'),
    failure("no_warning_after_a_failure", ("--label=x", "t.csv", OUTPUT), 1,
            't.csv:5: column 1: "z" is not a number; to leave the column out, use --skip=1, or to make its texts features, --categorical=1',
            {"t.csv": '"","x"\n"1",5\n"2",6\n"3",7\nz,1\n'}),
    Case("warning_of_a_header_that_counts_from_one", ("t.csv", OUTPUT), 0,
         "warning: line 1 holds the numbers 1 to 3 in order and is read as a header of column numbers; if it is a"
         " record, use --no-header", files={"t.csv": "1,2,3\n4,5,6\n"}, writes={OUTPUT: "4 1:5 2:6\n"}),
    Case("no_header_reads_a_first_line_that_counts_from_one", ("--no-header", "t.csv", OUTPUT),
         files={"t.csv": "1,2,3\n4,5,6\n"}, writes={OUTPUT: "1 1:2 2:3\n4 1:5 2:6\n"}),
    Case("warning_of_a_class_for_every_record", ("--classes=c.txt", "t.csv", OUTPUT), 0,
         "warning: each of the 100 records has a class of its own, which no learner learns from; check --label and"
         " the delimiter", files={"t.csv": "".join(f"{i}.5,3\n" for i in range(100))},
         writes={OUTPUT: "".join(f"{i} 1:3\n" for i in range(100)), "c.txt": "".join(f"{i}.5\n" for i in range(100))}),

    # Usage errors: status 2, the usage after the message, no output.
    usage("no_arguments", (), "no input named"),
    usage("options_alone", ("--zeros=keep", "-p", "3"), "no input named"),
    usage("three_names", ("t.csv", OUTPUT, "extra"), 'one input and one output at most, not "extra"'),
    usage("unknown_long_option", ("--bogus", "t.csv", OUTPUT), "--bogus: no such option"),
    usage("unknown_short_option", ("-x", "t.csv", OUTPUT), "-x: no such option"),
    usage("value_for_a_flag", ("--header=yes", "t.csv", OUTPUT), "--header=yes: no such option"),
    usage("misspelt_option", ("--labels=2", "t.csv", OUTPUT), "--labels=2: no such option"),
    usage("missing_value_long", ("t.csv", OUTPUT, "--label"), "--label needs a value"),
    usage("missing_value_short", ("t.csv", OUTPUT, "-p"), "-p needs a value"),
    usage("delimiter_word", ("--delimiter=space", "t.csv", OUTPUT),
          "--delimiter=space: the delimiter is one of , ; | tab blank"),
    usage("delimiter_empty", ("-d", "", "t.csv", OUTPUT),
          "--delimiter=: the delimiter is one of , ; | tab blank"),
    usage("delimiter_two_characters", ("-d,,", "t.csv", OUTPUT),
          "--delimiter=,,: the delimiter is one of , ; | tab blank"),
    *[usage(f"index_base_{name}", (f"--index-base={value}", "t.csv", OUTPUT), f"--index-base={value}: the index base is 0 or 1")
      for name, value in (("two", "2"), ("padded", "01"), ("word", "zero"), ("empty", ""))],
    usage("learner_unknown", ("--for=weka", "t.csv", OUTPUT), "--for=weka: the learner is one of libsvm liblinear sklearn xgboost"),
    usage("learner_without_a_value", ("t.csv", OUTPUT, "--for"), "--for needs a value"),
    usage("zeros_word", ("--zeros=some", "t.csv", OUTPUT), "--zeros=some: the zeros are drop or keep"),
    *[usage(f"precision_{name}", (f"--precision={value}", "t.csv", OUTPUT),
            f"--precision={value}: the precision is 1 to 17, or keep")
      for name, value in (("zero", "0"), ("eighteen", "18"), ("fraction", "1.5"), ("word", "all"),
                          ("sign", "+6"), ("empty", ""))],
    usage("decimal_word", ("--decimal=point", "t.csv", OUTPUT), "--decimal=point: the decimal point is . or ,"),
    usage("decimal_comma_with_comma_delimiter", ("--decimal=,", "-d", ",", "t.csv", OUTPUT),
          "--decimal=, needs a delimiter other than ,"),
    usage("skip_list_with_a_gap", ("--skip=2,,3", "t.csv", OUTPUT), "--skip=2,,3: an empty column in the list"),
    usage("missing_label_word", ("--missing-label=skip", "t.csv", OUTPUT), "--missing-label=skip: a missing label is error or drop"),
    usage("classes_without_a_name", ("--classes=", "t.csv", OUTPUT), "--classes needs a file name"),
    usage("features_without_a_name", ("--features=", "t.csv", OUTPUT), "--features needs a file name"),
    usage("unknown_word", ("--unknown=skip", "t.csv", OUTPUT), "--unknown=skip: a category the map lacks is add, drop or error"),
    # Found once the first line is read; the output still does not appear.
    usage("label_not_in_header", ("--label=z", "t.csv", OUTPUT),
          '--label=z: the table has no column "z" (it has 3 columns: "name", "x", "y")'),
    usage("label_past_the_last_column", ("-l", "4", "t.csv", OUTPUT),
          '--label=4: the table has no column "4" (it has 3 columns: "name", "x", "y")'),
    usage("skip_not_in_header", ("--skip=x,z", "t.csv", OUTPUT),
          '--skip=z: the table has no column "z" (it has 3 columns: "name", "x", "y")'),
    usage("label_in_another_letter_case", ("--label=X", "t.csv", OUTPUT),
          '--label=X: the table has no column "X" (it has 3 columns: "name", "x", "y"; "x" differs only in letter case)'),
    usage("name_without_a_header", ("--no-header", "--label=name:x", "t.csv", OUTPUT),
          '--label=name:x: the table has no header, so no column "x"; give its number (it has 3 columns)'),
    usage("skip_list_with_an_open_quote", ("--skip=x,\"y", "t.csv", OUTPUT),
          '--skip=x,"y: a quote is still open at the end of the list'),
    usage("skip_quoted_name_not_in_header", ("--skip=\"x, y\"", "t.csv", OUTPUT),
          '--skip="x, y": the table has no column "x, y" (it has 3 columns: "name", "x", "y")'),
    usage("skip_the_label_by_number", ("--skip=1-2", "t.csv", OUTPUT),
          "--skip=1-2: the label's column cannot be left out"),
    usage("skip_the_label_by_its_own_word", ("--label=y", "--skip=y", "t.csv", OUTPUT),
          "--skip=y: the label's column cannot be left out"),
    usage("qid_on_the_label", ("--qid=name", "t.csv", OUTPUT), "--qid=name: the label's column cannot be the query id"),
    usage("weight_on_the_label", ("--weight=first", "t.csv", OUTPUT), "--weight=first: the label's column cannot be the weight"),
    usage("weight_on_the_qid", ("--qid=2", "--weight=x", "t.csv", OUTPUT), "--weight=x: the query id's column cannot be the weight"),
    usage("skip_the_qid", ("--qid=y", "-s", "2-3", "t.csv", OUTPUT), "--skip=2-3: the query id's column cannot be left out"),
    usage("skip_the_weight", ("--weight=y", "-s", "y", "t.csv", OUTPUT), "--skip=y: the weight's column cannot be left out"),
    usage("categorical_the_label", ("-c", "1-2", "t.csv", OUTPUT), "--categorical=1-2: the label's column cannot be categorical"),
    usage("categorical_the_qid", ("--qid=x", "--categorical=y,x", "t.csv", OUTPUT), "--categorical=x: the query id's column cannot be categorical"),
    usage("categorical_the_weight", ("--weight=3", "-c", "3", "t.csv", OUTPUT), "--categorical=3: the weight's column cannot be categorical"),
    usage("categorical_left_out", ("-s", "y", "-c", "x,y", "t.csv", OUTPUT), "--categorical=y: a column left out cannot be categorical"),
    usage("categorical_not_in_header", ("-c", "z", "t.csv", OUTPUT), '--categorical=z: the table has no column "z" (it has 3 columns: "name", "x", "y")'),
    usage("categorical_list_with_a_gap", ("--categorical=2,", "t.csv", OUTPUT), "--categorical=2,: an empty column in the list"),
    usage("qid_not_in_header", ("--qid=z", "t.csv", OUTPUT), '--qid=z: the table has no column "z" (it has 3 columns: "name", "x", "y")'),
    usage("weight_past_the_last_column", ("--weight=4", "t.csv", OUTPUT), '--weight=4: the table has no column "4" (it has 3 columns: "name", "x", "y")'),
    # A delimiter that the first line does not hold, where another stands.
    usage("delimiter_absent", ("-d", ";", "t.csv", OUTPUT),
          '--delimiter=;: the first line holds no ";" but 2 ","; give -d , or leave -d out'),
    failure("delimiter_absent_tab", ("--delimiter=tab", "t.csv", OUTPUT), 2,
            '--delimiter=tab: the first line holds no tab but 1 ";"; give -d ; or leave -d out', {"t.csv": "a;b\n1;2\n"}),
    failure("delimiter_absent_found_tabs", ("-d,", "t.csv", OUTPUT), 2,
            "--delimiter=,: the first line holds no \",\" but 2 tabs; give -d tab or leave -d out", {"t.csv": "a\tb\tc\n1\t2\t3\n"}),
    failure("delimiter_absent_under_a_decimal_comma", ("-d", "|", "--decimal=,", "t.csv", OUTPUT), 2,
            '--delimiter=|: the first line holds no "|" but 2 ","; for a comma-separated table, leave out -d and --decimal=,'),
    failure("decimal_comma_on_a_comma_table", ("--decimal=,", "--classes=c.txt", "t.csv", OUTPUT), 2,
            '--decimal=,: the first line holds 2 "," and no other delimiter, so that each line would be one field;'
            " for a comma-separated table, leave --decimal=, out"),
    Case("delimiter_absent_on_one_column_of_values", ("-d", ";", "--decimal=,", "t.csv", OUTPUT),
         files={"t.csv": "1,5\n-2,25\n"}, writes={OUTPUT: "1.5\n-2.25\n"}),
    failure("label_not_in_a_table_of_one_column", ("--label=z", "t.csv", OUTPUT), 2,
            '--label=z: the table has no column "z" (it has 1 column: "a")', {"t.csv": "a\n1\n"}),
    failure("label_name_twice_in_header", ("--label=a", "t.csv", OUTPUT), 2,
            '--label=a: the header names more than one column "a"; give its number',
            {"t.csv": "a,b,a\n1,2,3\n"}),

    # No input to read.
    failure("missing_input", ("missing.csv", OUTPUT), 1, "missing.csv: cannot open: No such file or directory", {}),
    failure("empty_input_name", ("", OUTPUT), 1, ": cannot open: No such file or directory"),
    failure("input_is_a_folder", ("dir", OUTPUT), 1, "dir: is a folder, not a file", {"dir": DIR}),

    # The output would be the input.
    failure("same_name_twice", ("t.csv", "t.csv"), 1, "t.csv and t.csv are the same file"),
    failure("output_dot_slash_input", ("t.csv", "./t.csv"), 1, "t.csv and ./t.csv are the same file"),
    failure("output_via_parent_folder", ("t.csv", "sub/../t.csv"), 1, "t.csv and sub/../t.csv are the same file",
            {"t.csv": TABLE, "sub": DIR}),
    failure("output_absolute_input", ("t.csv", CWD + "/t.csv"), 1, f"t.csv and {CWD}/t.csv are the same file"),

    # A file that the run reads, or writes twice: the class file, and the
    # file that standard input is, compared with the other names as the two
    # names are with each other.
    failure("classes_named_as_the_output", ("--classes=out.svm", "t.csv", OUTPUT), 1,
            "out.svm and --classes=out.svm are the same file"),
    failure("classes_another_path_to_the_output", ("--classes=./out.svm", "t.csv", OUTPUT), 1,
            "out.svm and --classes=./out.svm are the same file"),
    failure("classes_absolute_output", ("--classes=" + CWD + "/out.svm", "t.csv", OUTPUT), 1,
            f"out.svm and --classes={CWD}/out.svm are the same file"),
    failure("classes_named_as_the_input", ("--classes=t.csv", "t.csv", OUTPUT), 1,
            "t.csv and --classes=t.csv are the same file"),
    failure("classes_the_input_to_stdout", ("--classes=./t.csv", "t.csv"), 1,
            "t.csv and --classes=./t.csv are the same file"),
    failure("stdin_is_the_output", ("-", "t.csv"), 1, "(standard input) and t.csv are the same file",
            stdin=StdinFile("t.csv")),
    failure("stdin_is_the_output_by_another_path", ("-", CWD + "/t.csv"), 1,
            f"(standard input) and {CWD}/t.csv are the same file", stdin=StdinFile("t.csv")),
    failure("stdin_is_the_class_file", ("--classes=t.csv", "-", OUTPUT), 1,
            "(standard input) and --classes=t.csv are the same file", stdin=StdinFile("t.csv")),
    Case("stdin_a_file_other_than_the_output", ("-", OUTPUT), files={"t.csv": TABLE}, writes={OUTPUT: SPARSE},
         stdin=StdinFile("t.csv")),
    Case("classes_beside_the_output", ("--classes=c.txt", "--no-header", "t.csv", OUTPUT), files={"t.csv": "a,1\n"},
         writes={OUTPUT: "0 1:1\n", "c.txt": "a\n"}),
    failure("features_named_as_the_input", ("--features=./t.csv", "t.csv", OUTPUT), 1, "t.csv and --features=./t.csv are the same file"),
    failure("features_named_as_the_output", ("--features=out.svm", "t.csv", OUTPUT), 1, "out.svm and --features=out.svm are the same file"),
    failure("features_named_as_the_class_file", ("--classes=c.txt", "--features=c.txt", "t.csv", OUTPUT), 1,
            "--classes=c.txt and --features=c.txt are the same file"),
    failure("stdin_is_the_feature_map", ("--features=t.csv", "-", OUTPUT), 1,
            "(standard input) and --features=t.csv are the same file", stdin=StdinFile("t.csv")),

    # No output to write.
    failure("output_folder_missing", ("t.csv", "nodir/out.svm"), 1, "nodir/out.svm: cannot write there"),
    failure("output_is_a_folder", ("t.csv", "dir"), 1, "dir: cannot write there", {"t.csv": TABLE, "dir": DIR}),

    # Tables that cannot be converted, each failure with its message.
    *table("field_count", "a,b\n1,2\n\n1,2,3\n", "4: 3 fields, where the first line has 2", stdout="1 1:2\n"),
    *table("one_field_fewer", "1,2,4\n4,5\n", "2: 2 fields, where the first line has 3", stdout="1 1:2 2:4\n"),
    *table("open_quote", 'a,b\n1,"2\n', '2: column 2 (b): the quote that opens "2 is still open at the end of the table'),
    *table("text_after_quote", 'a,b\n1,"2"x\n', '2: column 2 (b): text after the closing quote in "2"x'),
    # Records over lines: a message names the record's first line, and the
    # lines after it are counted on by its breaks.
    *table("open_quote_to_the_end", 'a,n,b\n1,"x",2\n1,"never\nclosed,3\n\n4,5,6\n',
           '3: column 2 (n): the quote that opens "never is still open at the end of the table', "--skip=n",
           stdout="1 1:2\n"),
    *table("fault_after_a_record_over_lines", 'a,n,b\n1,"one\ntwo\r\n\n# three",2\n1,x,y\n',
           '6: column 3 (b): "y" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b', "--skip=n", "--comment=#",
           stdout="1 1:2\n"),
    *table("break_in_a_numeric_field", 'a,b\n1,"2\n3"\n',
           '2: column 2 (b): "2\\x0a3" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b'),
    Case("class_name_over_lines", ("--classes=c.txt", "--no-header", "t.csv", OUTPUT),
         files={"t.csv": '"two\nlines",1\nplain,2\n', "c.txt": '"old\r\nname"\r\n'},
         writes={OUTPUT: "1 1:1\n2 1:2\n", "c.txt": '"old\r\nname"\n"two\nlines"\nplain\n'}),
    *table("text_in_a_named_column", "id,size\n1,2\n1,big\n",
           '3: column 2 (size): "big" is not a number; to leave the column out, use --skip=size, or to make its texts features, --categorical=size', stdout="1 1:2\n"),
    *table("text_in_a_column_without_header", "1,2\n1,inf\n",
           '2: column 2: "inf" is not a number; to leave the column out, use --skip=2, or to make its texts features, --categorical=2', stdout="1 1:2\n"),
    # A name that --skip would read as a number or a list is not offered.
    *table("text_in_a_column_named_by_a_number", "y,2024\n1,0x1A\n",
           '2: column 2 (2024): "0x1A" is not a number; to leave the column out, use --skip=2, or to make its texts features, --categorical=2', "--header"),
    *table("decimal_comma_in_quotes", 'a,b\n1,"1,5"\n',
           '2: column 2 (b): "1,5" is not a number (for a decimal comma, use --decimal=, with a delimiter'
           ' other than ,); to leave the column out, use --skip=b, or to make its texts features, --categorical=b'),
    *table("decimal_comma_under_semicolon", "a;b\n1;1,5\n",
           '2: column 2 (b): "1,5" is not a number (for a decimal comma, use --decimal=, with a delimiter'
           ' other than ,); to leave the column out, use --skip=b, or to make its texts features, --categorical=b'),
    # Every text column of the line named, with one --skip and one
    # --categorical for them all.
    *table("text_in_three_columns", "Plant,Type,Treatment,conc,uptake\n1,2,3,95,16\nQn1,Quebec,nonchilled,95,16\n",
           '3: column 1 (Plant): "Qn1" is not a number; columns 1 (Plant), 2 (Type), 3 (Treatment) hold text on this line:'
           " to leave them out, use --skip=Plant,Type,Treatment, or to make their texts features,"
           " --categorical=Plant,Type,Treatment", "--label=uptake", stdout="16 1:1 2:2 3:3 4:95\n"),
    *table("thousands_in_quotes", 'a,b\n1,"50,708"\n',
           '2: column 2 (b): "50,708" is not a number (it looks like a number with thousands separators, which are not'
           " read: write the numbers without them); to leave the column out, use --skip=b, or to make its texts features, --categorical=b"),
    *table("thousands_by_points_under_a_decimal_comma", "a;b\n1;3.615\n",
           '2: column 2 (b): "3.615" is not a number (it looks like a number with thousands separators, which are not'
           " read: write the numbers without them); to leave the column out, use --skip=b, or to make its texts features, --categorical=b", "--decimal=,"),
    *table("too_large", "1,2\n1,1e400\n", "2: column 2: 1e400 is too large for a double", stdout="1 1:2\n"),
    *table("text_label", IRIS, '2: column 2 (species): the label "setosa" is not a number;'
           " to number class names, use --classes=FILE", "--label=last"),
    *table("missing_label", "a,b\n1,2\nNA,1\n", "3: column 1 (a): the label is missing", stdout="1 1:2\n"),
    *table("query_apart", "y,q\n1,3\n1,3\n1,4\n1,3\n",
           "5: column 2 (q): query 3 comes again after another query (its last record is on line 3);"
           " the records of one query must stand together", "--qid=q", stdout="1 qid:3\n1 qid:3\n1 qid:4\n"),
    *table("query_id_not_digits", "y,q\n1,1.5\n", '2: column 2 (q): the query id "1.5" is not a whole number of digits alone', "--qid=q"),
    *table("query_id_missing", "y,q\n1,NA\n", "2: column 2 (q): the query id is missing", "--qid=q"),
    *table("weight_below_zero", "y,w\n1,-1\n", '2: column 2 (w): the weight "-1" is not a number of 0 or more', "--weight=w"),
    *table("weight_missing", "y,w\n1,\n", "2: column 2 (w): the weight is missing", "--weight=w"),
    # A line of notes that fails tells of --comment.
    *table("comment_line_without_the_option", "a,b\n1,2\n# made by hand\n",
           '3: column 1 (a): the label "# made by hand" is not a number; to number class names, use --classes=FILE;'
           " for comment lines, use --comment=#", stdout="1 1:2\n"),
    *table("failure_after_a_comment_first_line", "# made by hand, 2024\na,b\n1,2\n",
           '2: column 1 (# made by hand): the label "a" is not a number; to number class names, use --classes=FILE;'
           " for comment lines, use --comment=#"),

    # The lines around a table.
    Case("comment_lines_left_out", ("--comment=#", "t.csv", OUTPUT),
         files={"t.csv": "# made by hand\n" + TABLE + "  # the end\n"}, writes={OUTPUT: SPARSE}),
    Case("lines_skipped_before_the_header", ("--skip-lines=2", "t.csv", OUTPUT),
         files={"t.csv": "Sales 2024\n3,2\n" + TABLE}, writes={OUTPUT: SPARSE}),
    Case("excel_sep_line", ("t.csv", OUTPUT), files={"t.csv": "sep=;\n" + TABLE.replace(",", ";")},
         writes={OUTPUT: SPARSE}),
    Case("mac_line_ends", ("t.csv", OUTPUT), files={"t.csv": TABLE.replace("\n", "\r")}, writes={OUTPUT: SPARSE}),
    *table("mac_line_ends_name_their_lines", "a,b\r1,2\r3,x\r",
           '3: column 2 (b): "x" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b', stdout="1 1:2\n"),
    usage("comment_of_two_characters", ("--comment=//", "t.csv", OUTPUT),
          "--comment=//: the comment mark is one character that cannot start a number or a quoted field"),
    usage("comment_a_digit", ("--comment=0", "t.csv", OUTPUT),
          "--comment=0: the comment mark is one character that cannot start a number or a quoted field"),
    usage("comment_the_delimiter", ("--comment=;", "-d", ";", "t.csv", OUTPUT),
          "--comment=;: the comment mark cannot be the delimiter"),
    usage("skip_lines_negative", ("--skip-lines=-1", "t.csv", OUTPUT),
          "--skip-lines=-1: the lines to skip are a count, 0 or more"),
    usage("skip_lines_word", ("--skip-lines=one", "t.csv", OUTPUT),
          "--skip-lines=one: the lines to skip are a count, 0 or more"),
]


def with_older_output(case):
    """The case run over an older file under the output's name: a success
    replaces it, a failure leaves it."""
    return replace(case, name=case.name + "_over_an_older_output",
                   files={**case.files, OUTPUT: OLD_OUTPUT})


def variants(cases):
    for case in cases:
        yield case
        if OUTPUT in case.args and OUTPUT not in case.files:
            yield with_older_output(case)


# Cases for file systems with links, and Linux's /proc.
LINK_CASES = [
    failure("output_symlink_to_input", ("t.csv", "link.csv"), 1, "t.csv and link.csv are the same file",
            {"t.csv": TABLE, "link.csv": Symlink("t.csv")}),
    failure("input_symlink_to_output", ("link.csv", "t.csv"), 1, "link.csv and t.csv are the same file",
            {"t.csv": TABLE, "link.csv": Symlink("t.csv")}),
    failure("output_hard_link_to_input", ("t.csv", "hard.csv"), 1, "t.csv and hard.csv are the same file",
            {"t.csv": TABLE, "hard.csv": HardLink("t.csv")}),
    failure("classes_symlink_to_input", ("--classes=link.csv", "t.csv", OUTPUT), 1,
            "t.csv and --classes=link.csv are the same file", {"t.csv": TABLE, "link.csv": Symlink("t.csv")}),
    failure("classes_hard_link_to_input", ("--classes=hard.csv", "t.csv", OUTPUT), 1,
            "t.csv and --classes=hard.csv are the same file", {"t.csv": TABLE, "hard.csv": HardLink("t.csv")}),
    # Dangling until the output is written, where out.svm is new.
    failure("classes_symlink_to_output", ("--classes=link.svm", "t.csv", OUTPUT), 1,
            "out.svm and --classes=link.svm are the same file", {"t.csv": TABLE, "link.svm": Symlink(OUTPUT)}),
    failure("features_symlink_to_output", ("--features=link.svm", "t.csv", OUTPUT), 1,
            "out.svm and --features=link.svm are the same file", {"t.csv": TABLE, "link.svm": Symlink(OUTPUT)}),
    failure("stdin_through_a_symlink", ("-", "link.csv"), 1, "(standard input) and link.csv are the same file",
            {"t.csv": TABLE, "link.csv": Symlink("t.csv")}, stdin=StdinFile("t.csv")),
    # Opening works; reading at offset 0 fails with EIO.
    failure("input_unreadable", ("/proc/self/mem", OUTPUT), 1, "/proc/self/mem: cannot read", {}),
]


class FolderTest(unittest.TestCase):
    def setUp(self):
        self.cwd = tempfile.mkdtemp(prefix="sparsify-csv-cli-")
        self.addCleanup(shutil.rmtree, self.cwd)

    def here(self):
        """The case's folder as the program names it."""
        return self.cwd

    def check(self, case):
        populate(self.cwd, case.files)
        before = snapshot(self.cwd)
        observed = run([arg.replace(CWD, self.here()) for arg in case.args], self.cwd, case.stdin)
        stdout = USAGE if case.stdout == "@USAGE@" else case.stdout
        message = case.message.replace(CWD, self.here())
        self.assertEqual(observed, (stdout.encode(), stderr_for(message, case.status), case.status),
                         "(stdout, stderr, exit status)")
        expected = {**before, **{name: text.encode() for name, text in case.writes.items()}}
        self.assertEqual(snapshot(self.cwd), expected, "folder contents afterwards")

    def empty(self):
        """Empties the case's folder, for the next of several runs."""
        shutil.rmtree(self.cwd)
        os.mkdir(self.cwd)

    def write(self, name, text):
        with open(os.path.join(self.cwd, name), "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())

    def read(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()


def add_cases(cls, cases):
    for case in variants(cases):
        assert not hasattr(cls, "test_" + case.name), case.name
        setattr(cls, "test_" + case.name, lambda self, case=case: self.check(case))


class CommandLineTest(FolderTest):
    def test_help_is_the_usage_on_stdout(self):
        self.assertTrue(USAGE.startswith(USAGE_START), USAGE)
        missing = [option for option in OPTIONS if option not in USAGE]
        self.assertEqual(missing, [], "options the usage does not name")
        self.check(Case("help", ("--help",), stdout=USAGE))

    def test_pandas_column_numbers_are_a_header(self):
        """pd.DataFrame(np.c_[X, y]).to_csv(index=False) names the columns
        0, 1, 2, ...: a header; with --no-header it is data."""
        populate(self.cwd, {"t.csv": "0,1,2\n5.1,3.5,0.0\n4.9,0.0,1.0\n"})
        self.assertEqual(run(["--label=last", "t.csv"], self.cwd), (b"0 1:5.1 2:3.5\n1 1:4.9\n", b"", 0))
        self.assertEqual(run(["--no-header", "--label=last", "t.csv"], self.cwd),
                         (b"2 2:1\n0 1:5.1 2:3.5\n1 1:4.9\n", b"", 0))

    def test_names_of_any_text(self):
        """name:TEXT is a header name whatever it is, a year or "first";
        in a list a name may be quoted, commas and all."""
        populate(self.cwd, {"t.csv": '1960,first,"rate, total",1,2\n5,6,7,8,9\n'})
        self.assertEqual(run(["--label=name:1960", "--skip=name:first,\"rate, total\",4", "t.csv"], self.cwd),
                         (b"5 1:9\n", b"", 0))
        self.assertEqual(run(["--label=name:2", "--skip='rate, total',first", "t.csv"], self.cwd)[1:],
                         (stderr_for("--skip='rate: the table has no column \"'rate\" (it has 5 columns: \"1960\", \"first\", "
                                     "\"rate, total\", \"1\", \"2\")", 2), 2))

    def test_booleans_are_one_and_zero(self):
        """pandas writes a bool column True/False, R TRUE/FALSE: 1 and 0,
        False a zero left out unless kept; under --classes a name, with a
        warning where its number is not its value."""
        populate(self.cwd, {"t.csv": "y,a,b\nTrue,False,2\nFALSE,TRUE,false\n"})
        self.assertEqual(run(["t.csv"], self.cwd), (b"1 2:2\n0 1:1\n", b"", 0))
        self.assertEqual(run(["-z", "keep", "-p", "keep", "t.csv"], self.cwd), (b"1 1:0 2:2\n0 1:1 2:0\n", b"", 0))
        warning = stderr_for('warning: the class "True" is number 0, in order of first appearance, not 1; without --classes,'
                             " True and False are the labels 1 and 0", 0)
        self.assertEqual(run(["--classes=c.txt", "t.csv"], self.cwd), (b"0 2:2\n1 1:1\n", warning, 0))
        self.assertEqual(self.read("c.txt"), b"True\nFALSE\n")

    def test_version(self):
        out, err, status = run(["--version"], self.cwd)
        self.assertRegex(out.decode(), r"\Asparsify-csv \d+\.\d+\.\d+\n\Z")
        self.assertEqual((err, status), (b"", 0))

    def test_failure_after_many_lines(self):
        """The failing line comes after many good ones: standard output holds
        every line before it, whole, as a run of those lines alone writes
        them; a file output does not appear, or stays as it was."""
        good = "".join(f"{i % 3 - 1},{i}.5,{i % 7},-{i}e-3\n" for i in range(60_000))
        self.write("good.csv", good)
        whole, err, status = run(["good.csv"], self.cwd)
        self.assertEqual((err, status), (b"", 0))
        self.assertEqual(whole.count(b"\n"), 60_000)
        self.write("t.csv", good + "1,2,x,4\n5,6,7,8\n")
        message = "t.csv:60001: column 3: \"x\" is not a number; to leave the column out, use --skip=3, or to make its texts features, --categorical=3"
        self.assertEqual(run(["t.csv"], self.cwd), (whole, stderr_for(message, 1), 1), "to stdout")
        self.assertEqual(run(["-"], self.cwd, stdin=self.read("t.csv")),
                         (whole, stderr_for(message.replace("t.csv", "(standard input)"), 1), 1),
                         "from stdin to stdout")
        for older in (None, OLD_OUTPUT.encode()):
            with self.subTest(older_output=older is not None):
                if older:
                    self.write(OUTPUT, older)
                self.assertEqual(run(["t.csv", OUTPUT], self.cwd), (b"", stderr_for(message, 1), 1))
                left = sorted(os.listdir(self.cwd))
                self.assertEqual(left, sorted(["good.csv", "t.csv", *([OUTPUT] if older else [])]))
                if older:
                    self.assertEqual(self.read(OUTPUT), older)

    def test_for_a_learner_is_the_options_it_sets(self):
        """--for=LEARNER gives what the options it stands for give, and an
        option given beside it wins, before or after it."""
        self.write("t.csv", "y,a,b,c\n1,0,2.5,NA\n0,3,0,0\n1,0,0,7\n")
        # The index base is the columns' option, where the program has it.
        xgboost = ["--zeros=keep", *(["--index-base=0"] if "--index-base" in USAGE else [])]
        same = {"libsvm": [], "liblinear": [], "sklearn": [], "xgboost": xgboost}
        for learner, options in same.items():
            with self.subTest(learner=learner):
                expected = run([*options, "t.csv"], self.cwd)
                self.assertEqual(expected[1:], (b"", 0))
                self.assertEqual(run([f"--for={learner}", "t.csv"], self.cwd), expected)
                self.assertEqual(run(["--for", learner, "-p", "2", "t.csv"], self.cwd), run([*options, "-p", "2", "t.csv"], self.cwd))
        self.assertNotEqual(run(["--for=xgboost", "t.csv"], self.cwd)[0], run(["t.csv"], self.cwd)[0], "xgboost keeps the zeros")
        warning = stderr_for("warning: --zeros=drop with --for=xgboost: xgboost reads an absent entry as missing, not as zero", 0)
        dropped = run([*xgboost[1:], "t.csv"], self.cwd)[0]
        for args in (["--for=xgboost", "-z", "drop"], ["--zeros=drop", "--for", "xgboost"]):
            with self.subTest(args=args):
                self.assertEqual(run([*args, "t.csv"], self.cwd), (dropped, warning, 0))
                self.assertEqual(run([*args, "-q", "t.csv"], self.cwd), (dropped, b"", 0))
        self.assertEqual(run(["--for=sklearn", "--zeros=keep", "t.csv"], self.cwd), run(["--zeros=keep", "t.csv"], self.cwd))


add_cases(CommandLineTest, CASES)


class MissingLabelTest(FolderTest):
    """--missing-label=drop: the lines without a label give no output, and a
    note on standard error counts them after a run that succeeds."""

    TABLE = "x,y\n1,0\n2,NA\n3,\n4,1\n5,?\n"

    def test_lines_left_out_and_counted(self):
        populate(self.cwd, {"t.csv": self.TABLE, "one.csv": "x,y\n1,0\n2,NA\n", "after.csv": "x,y\n1,0\n2,NA\n4,1\n5,2\n"})
        for args, stdout, note in [
                (["--missing-label=drop", "-l", "last", "t.csv"], b"0 1:1\n1 1:4\n", b"3 records without a label were left out"),
                (["--missing-label", "drop", "-l", "last", "one.csv"], b"0 1:1\n", b"1 record without a label was left out"),
                (["--missing-label=drop", "-l", "last", "--label=x", "t.csv"], b"1\n2\n3\n4 1:1\n5\n", None),
                (["-q", "--missing-label=drop", "-l", "last", "t.csv"], b"0 1:1\n1 1:4\n", None),
                # Each label through the rules, the lines after one left out too.
                (["--missing-label=drop", "-p", "12", "-l", "last", "after.csv"], b"0 1:1\n1 1:4\n2 1:5\n",
                 b"1 record without a label was left out")]:
            with self.subTest(args=args):
                self.assertEqual(run(args, self.cwd),
                                 (stdout, b"" if note is None else b"sparsify-csv: note: " + note + MESSAGE_NEWLINE.encode(), 0))

    def test_into_a_file_with_classes(self):
        """The output file and the class file hold the records that have a
        label; the note comes after both are written."""
        populate(self.cwd, {"t.csv": "x,kind\n1,a\n2,\n3,b\n"})
        self.assertEqual(run(["--missing-label=drop", "--classes=c.txt", "-l", "kind", "t.csv", OUTPUT], self.cwd),
                         (b"", b"sparsify-csv: note: 1 record without a label was left out" + MESSAGE_NEWLINE.encode(), 0))
        self.assertEqual(self.read(OUTPUT), b"0 1:1\n1 1:3\n")
        self.assertEqual(self.read("c.txt"), b"a\nb\n")

    def test_a_failure_gives_no_note(self):
        populate(self.cwd, {"t.csv": "y,x\nNA,1\n1,abc\n"})
        self.assertEqual(run(["--missing-label=drop", "t.csv"], self.cwd),
                         (b"", stderr_for('t.csv:3: column 2 (x): "abc" is not a number; to leave the column out, use --skip=x, or to make its texts features, --categorical=x', 1), 1))
        self.assertEqual(run(["t.csv"], self.cwd), (b"", stderr_for("t.csv:2: column 1 (y): the label is missing", 1), 1))


class ClassesTest(FolderTest):
    """--classes=FILE: class names numbered in the order of FILE, then of
    first appearance; FILE written, one name a line, when the run succeeds
    and only then."""

    TRAIN = IRIS
    TEST = "length,species\n6.0,virginica\n5.5,versicolor\n5.8,unseen\n5.0,setosa\n"

    def test_training_then_test_table_keep_the_numbers(self):
        populate(self.cwd, {"train.csv": self.TRAIN, "test.csv": self.TEST})
        self.assertEqual(run(["--classes=classes.txt", "-l", "last", "train.csv", "train.svm"], self.cwd),
                         (b"", b"", 0))
        self.assertEqual(self.read("train.svm"), b"0 1:5.1\n1 1:7\n2 1:6.3\n0 1:4.9\n")
        self.assertEqual(self.read("classes.txt"), b"setosa\nversicolor\nvirginica\n")
        self.assertEqual(run(["--label=species", "--classes", "classes.txt", "test.csv"], self.cwd),
                         (b"2 1:6\n1 1:5.5\n3 1:5.8\n0 1:5\n", b"", 0))
        self.assertEqual(self.read("classes.txt"), b"setosa\nversicolor\nvirginica\nunseen\n")
        self.assertEqual(sorted(os.listdir(self.cwd)), ["classes.txt", "test.csv", "train.csv", "train.svm"])

    def test_numbers_are_class_names_too(self):
        """Numbers compare by value, in the table and in the class file: a
        test table of 1, 2 after a training table of 1.0, 2.0 (pandas)."""
        populate(self.cwd, {"t.csv": "7,1\n-1,2\n7.0,3\n7,4\n\"07\",5\n-1e0,6\n0.70e1,7\n7.5,8\n"})
        self.assertEqual(run(["--classes=c.txt", "t.csv"], self.cwd),
                         (b"0 1:1\n1 1:2\n0 1:3\n0 1:4\n0 1:5\n1 1:6\n0 1:7\n2 1:8\n", b"", 0))
        self.assertEqual(self.read("c.txt"), b"7\n-1\n7.5\n")
        populate(self.cwd, {"train.csv": "1.0,1\n2.0,2\n", "test.csv": "2,1\n1,2\n3,3\n"})
        self.assertEqual(run(["--classes=k.txt", "train.csv"], self.cwd), (b"0 1:1\n1 1:2\n", b"", 0))
        self.assertEqual(run(["--classes=k.txt", "test.csv"], self.cwd), (b"1 1:1\n0 1:2\n2 1:3\n", b"", 0))
        self.assertEqual(self.read("k.txt"), b"1.0\n2.0\n3\n")

    def test_a_table_without_header_keeps_its_first_record(self):
        """UCI's iris.data: no header, a class name last on every line. The
        class name alone does not make the first line a header."""
        populate(self.cwd, {"iris.data": "5.1,3.5,1.4,0.2,Iris-setosa\n7.0,3.2,4.7,1.4,Iris-versicolor\n\n"})
        self.assertEqual(run(["--classes=c.txt", "--label=last", "iris.data", "iris.svm"], self.cwd), (b"", b"", 0))
        self.assertEqual(self.read("iris.svm"), b"0 1:5.1 2:3.5 3:1.4 4:0.2\n1 1:7 2:3.2 3:4.7 4:1.4\n")
        self.assertEqual(self.read("c.txt"), b"Iris-setosa\nIris-versicolor\n")

    def test_a_given_file_with_crlf_lines(self):
        populate(self.cwd, {"t.csv": self.TEST, "c.txt": "unseen\r\nsetosa\r\n"})
        self.assertEqual(run(["--classes=c.txt", "-l", "2", "t.csv"], self.cwd),
                         (b"2 1:6\n3 1:5.5\n0 1:5.8\n1 1:5\n", b"", 0))
        self.assertEqual(self.read("c.txt"), b"unseen\nsetosa\nvirginica\nversicolor\n")

    def test_names_survive_their_class_file(self):
        """Each name, quoted in the table, is written so that the next run
        reads it back as the same name and gives it the same number: the
        second run's output and class file are the first's."""
        names = [("a byte order mark first", '"\ufeffb"', "\ufeffb"), ("a CR at the end", '"a\r"', "a\r"),
                 ("a CR inside", '"c\rd"', "c\rd"), ("a doubled quote", '"x""y"', 'x"y'),
                 ("a quote first", '"""q"', '"q'), ("a comma", '"p,q"', "p,q"),
                 ("blanks around", '" s\t"', " s\t"), ("only blanks", '"  "', "  "), ("a tab", '"\t"', "\t"),
                 ("a plain name", "plain", "plain"), ("a CR name's plain twin", "a", "a")]
        populate(self.cwd, {"t.csv": "".join(f"{field},{i}\n" for i, (_, field, _) in enumerate(names))})
        expected = "".join(f"{i} 1:{i}\n" if i else "0\n" for i in range(len(names))).encode()
        self.assertEqual(run(["--no-header", "--classes=c.txt", "t.csv"], self.cwd), (expected, b"", 0))
        written = self.read("c.txt")
        self.assertEqual(run(["--no-header", "--classes=c.txt", "t.csv"], self.cwd), (expected, b"", 0),
                         f"the second run, on {written!r}")
        self.assertEqual(self.read("c.txt"), written)
        self.assertEqual(written.count(b"\n"), len(names), "one line a name")
        for (kind, _, name), line in zip(names, written.split(b"\n")):
            with self.subTest(name=kind):
                self.assertEqual(line[:1] == b'"', name not in ("plain", "a", "p,q"), f"{line!r} quoted only where needed")

    def test_a_hand_written_class_file(self):
        """A byte order mark, CR LF line ends, blank lines, blanks around a
        name and a quoted name: the names are the non-blank lines, numbered
        in their order."""
        given = '\ufeffunseen\r\n\r\n \t\n  setosa \r\n"virginica"\r\n'
        populate(self.cwd, {"t.csv": self.TEST, "c.txt": given})
        self.assertEqual(run(["--classes=c.txt", "-l", "2", "t.csv"], self.cwd),
                         (b"2 1:6\n3 1:5.5\n0 1:5.8\n1 1:5\n", b"", 0))
        self.assertEqual(self.read("c.txt"), b"unseen\nsetosa\nvirginica\nversicolor\n")

    def test_failed_run_leaves_the_class_file(self):
        """Every kind of failure after the class file is read: it stays as it
        was, or absent, and so does the output."""
        bad = self.TEST + "5.1,setosa,extra\n"
        cases = [
            ("conversion", ["--classes=c.txt", "-l", "last", "bad.csv", OUTPUT], 1,
             "bad.csv:6: 3 fields, where the first line has 2"),
            ("conversion to stdout", ["--classes=c.txt", "-l", "last", "bad.csv"], 1,
             "bad.csv:6: 3 fields, where the first line has 2"),
            ("usage", ["--classes=c.txt", "-l", "kind", "test.csv", OUTPUT], 2,
             '--label=kind: the table has no column "kind" (it has 2 columns: "length", "species")'),
            ("input", ["--classes=c.txt", "missing.csv", OUTPUT], 1,
             "missing.csv: cannot open: No such file or directory"),
            ("output", ["--classes=c.txt", "-l", "last", "test.csv", "nodir/out.svm"], 1,
             "nodir/out.svm: cannot write there"),
        ]
        for name, args, status, message in cases:
            for older in (None, "versicolor\nsetosa\n"):
                with self.subTest(failure=name, older_class_file=older is not None):
                    self.empty()
                    folder = {"test.csv": self.TEST, "bad.csv": bad, **({"c.txt": older} if older else {})}
                    populate(self.cwd, folder)
                    before = snapshot(self.cwd)
                    out, err, code = run(args, self.cwd)
                    self.assertEqual((err, code), (stderr_for(message, status), status))
                    if name == "conversion to stdout":
                        self.assertEqual(out, b"2 1:6\n0 1:5.5\n3 1:5.8\n1 1:5\n" if older
                                         else b"0 1:6\n1 1:5.5\n2 1:5.8\n3 1:5\n")
                    self.assertEqual(snapshot(self.cwd), before)

    def test_class_file_that_cannot_be_used(self):
        populate(self.cwd, {"t.csv": self.TEST, "dir": DIR})
        self.check(failure("class_file_a_folder", ("--classes=dir", "-l", "last", "t.csv", OUTPUT), 1,
                           "dir: cannot read the class names", {}))
        self.check(failure("class_file_folder_missing", ("--classes=no/c.txt", "-l", "last", "t.csv", OUTPUT),
                           1, "no/c.txt: cannot write the class names there", {}))


class EncodingTest(FolderTest):
    """A table in UTF-16 or UTF-32 is not read: the message names the
    encoding and the iconv command that converts it, as the user can paste
    it, and no output appears (an older one is left as it was)."""

    def test_wide_encodings(self):
        text = TABLE.replace("\n", "\r\n")
        for encoding, name, mark in (("utf-16-le", "UTF-16LE", True), ("utf-16-be", "UTF-16BE", True),
                                     ("utf-16-le", "UTF-16LE", False), ("utf-32-le", "UTF-32LE", True),
                                     ("utf-32-be", "UTF-32BE", False)):
            words = name[:-2] + (" (little-endian)" if name.endswith("LE") else " (big-endian)")
            data = ("\ufeff" if mark else "").encode(encoding) + text.encode(encoding)
            for older in (False, True):
                for table_name, shown in (("t.csv", "iconv -f {} -t UTF-8 t.csv > t-utf8.csv"),
                                          ("my table's.csv", "iconv -f {} -t UTF-8 'my table'\\''s.csv' > 'my table'\\''s-utf8.csv'"),
                                          ("data", "iconv -f {} -t UTF-8 data > data-utf8")):
                    with self.subTest(encoding=encoding, mark=mark, older=older, name=table_name):
                        self.empty()
                        self.write(table_name, data)
                        if older:
                            self.write(OUTPUT, OLD_OUTPUT)
                        before = snapshot(self.cwd)
                        observed = run([table_name, OUTPUT], self.cwd)
                        message = (f"{table_name}: the table is {words}; convert it to UTF-8 first: "
                                   + shown.format(name))
                        self.assertEqual(observed, (b"", stderr_for(message, 1), 1))
                        self.assertEqual(snapshot(self.cwd), before)
                        # The command it gives converts the table.
                        if shutil.which("iconv") and shutil.which("sh") and table_name == "t.csv":
                            subprocess.run(["sh", "-c", shown.format(name)], cwd=self.cwd, check=True)
                            self.assertEqual(run(["t-utf8.csv"], self.cwd), (SPARSE.encode(), b"", 0))
            with self.subTest(encoding=encoding, mark=mark, stdin=True):
                message = f"(standard input): the table is {words}; convert it to UTF-8 first: iconv -f {name} -t UTF-8"
                self.assertEqual(run(["-"], self.cwd, stdin=data), (b"", stderr_for(message, 1), 1))


class RTableTest(FolderTest):
    """R's write.table with its defaults (blank-separated, quoted, row names
    first and no name for them in the header), as write.table(ToothGrowth,
    "tooth.txt") writes it, and with sep=","."""

    TOOTH = ('"len" "supp" "dose"\n"1" 4.2 "VC" 0.5\n"2" 11.5 "VC" 0.5\n'
             '"31" 15.2 "OJ" 0.5\n"32" 21.5 "OJ" 1\n')

    def test_row_names_are_left_out(self):
        populate(self.cwd, {"tooth.txt": self.TOOTH, "tooth.csv": self.TOOTH.replace(" ", ",")})
        for name in ("tooth.txt", "tooth.csv"):
            self.assertEqual(run(["--skip=supp", name], self.cwd), (b"4.2 1:0.5\n11.5 1:0.5\n15.2 1:0.5\n21.5 1:1\n", b"", 0), name)
        self.assertEqual(run(["--label=supp", "--classes=c.txt", "tooth.txt", OUTPUT], self.cwd), (b"", b"", 0))
        self.assertEqual(self.read(OUTPUT), b"0 1:4.2 2:0.5\n0 1:11.5 2:0.5\n1 1:15.2 2:0.5\n1 1:21.5 2:1\n")
        self.assertEqual(self.read("c.txt"), b"VC\nOJ\n")

    def test_columns_are_named_as_the_header_numbers_them(self):
        populate(self.cwd, {"t.txt": self.TOOTH + '"33" 1 "OJ"\n', "u.txt": self.TOOTH + '"33" x "OJ" 1\n'})
        self.assertEqual(run(["--skip=2", "t.txt"], self.cwd),
                         (b"4.2 1:0.5\n11.5 1:0.5\n15.2 1:0.5\n21.5 1:1\n",
                          stderr_for("t.txt:6: 3 fields, where the first data line has 4 (a row name and 3 columns)", 1), 1))
        self.assertEqual(run(["--skip=2", "u.txt"], self.cwd),
                         (b"4.2 1:0.5\n11.5 1:0.5\n15.2 1:0.5\n21.5 1:1\n",
                          stderr_for('u.txt:6: column 1 (len): the label "x" is not a number; to number class names, use --classes=FILE', 1), 1))


class ScikitLearnTableTest(FolderTest):
    """scikit-learn's wine table as it ships: a line that counts the rows
    and columns and names the classes, then rows of 13 values and the class
    number last."""

    def wine_table(self):
        import importlib.util
        folders = []
        package = importlib.util.find_spec("sklearn")
        if package is not None and package.submodule_search_locations:
            folders += list(package.submodule_search_locations)
        folders += ["/usr/lib/python3/dist-packages/sklearn"]
        for folder in folders:
            path = os.path.join(folder, "datasets", "data", "wine_data.csv")
            if os.path.exists(path):
                return path
        self.skipTest("scikit-learn's wine_data.csv is not installed (Debian package python3-sklearn)")

    def test_wine_data_converts_with_its_count_line_skipped(self):
        path = self.wine_table()
        with open(path, "rb") as f:
            lines = f.read().decode().splitlines()
        rows = int(lines[0].split(",")[0])
        expected = ""
        for line in lines[1:]:
            values = line.split(",")
            entries = "".join(f" {i}:{float(v):.6g}" for i, v in enumerate(values[:-1], 1) if float(v) != 0)
            expected += f"{values[-1]}{entries}\n"
        self.assertEqual(expected.count("\n"), rows)
        self.assertEqual(run(["--skip-lines=1", "--label=last", path], self.cwd), (expected.encode(), b"", 0))
        # Without it, the count line is taken for the header.
        out, err, status = run(["--label=last", path], self.cwd)
        self.assertEqual((out, status), (b"", 1))
        self.assertTrue(err.endswith(b"wine_data.csv:2: 14 fields, where the first line has 5\n"), err)


class FeatureMapTest(FolderTest):
    """--features=FILE: the map of the output's features, written when the
    run succeeds and only then; read first where it exists, so that a test
    table's features get the training table's numbers."""

    TRAIN = "y,colour,age,size\n1,red,30,S\n0,blue,41,M\n1,red,29,\n"
    TEST = "y,colour,age,size\n1,green,33.5,S\n0,blue,40,XL\n"
    MAP = "1\tage\tint\n2\tcolour=red\ti\n3\tsize=S\ti\n4\tcolour=blue\ti\n5\tsize=M\ti\n"

    def test_training_then_test_table_keep_the_numbers(self):
        populate(self.cwd, {"train.csv": self.TRAIN, "test.csv": self.TEST})
        self.assertEqual(run(["-c", "colour,size", "--features=map.txt", "train.csv", "train.svm"], self.cwd), (b"", b"", 0))
        self.assertEqual(self.read("train.svm"), b"1 1:30 2:1 3:1\n0 1:41 4:1 5:1\n1 1:29 2:1\n")
        self.assertEqual(self.read("map.txt"), self.MAP.encode())
        for unknown, out, added in [("drop", b"1 1:33.5 3:1\n0 1:40 4:1\n", b""),
                                    ("add", b"1 1:33.5 3:1 6:1\n0 1:40 4:1 7:1\n", b"6\tcolour=green\ti\n7\tsize=XL\ti\n")]:
            with self.subTest(unknown=unknown):
                populate(self.cwd, {"m.txt": self.MAP})
                self.assertEqual(run(["-c", "colour,size", "--features", "m.txt", f"--unknown={unknown}", "test.csv"], self.cwd),
                                 (out, b"", 0))
                # 33.5 is no integer: the test table's column makes it q.
                self.assertEqual(self.read("m.txt"), self.MAP.replace("age\tint", "age\tq").encode() + added)
        self.assertEqual(sorted(os.listdir(self.cwd)), ["m.txt", "map.txt", "test.csv", "train.csv", "train.svm"])

    def test_failed_run_leaves_the_map(self):
        """The map stays as it was, or absent, and so does the output."""
        cases = [
            ("unknown category", ["-c", "colour,size", "--features=m.txt", "--unknown=error", "test.csv", OUTPUT], 1,
             'test.csv:2: column 2 (colour): "green" is no category of the feature map; to leave it out, use --unknown=drop', True),
            ("another table", ["-c", "colour", "--features=m.txt", "test.csv", OUTPUT], 1,
             '--features=m.txt: feature 2 is "colour=red" in the map, "size" in the table', True),
            ("a line of the map", ["-c", "colour,size", "--features=m.txt", "test.csv", OUTPUT], 1,
             'm.txt:2: "3\tsize=S\ti" is no feature line "2<TAB>NAME<TAB>TYPE" (TYPE q, int or i)', "bad"),
            ("conversion", ["-c", "colour,size", "--features=m.txt", "bad.csv", OUTPUT], 1,
             "bad.csv:4: 5 fields, where the first line has 4", False),
            ("usage", ["-c", "colour,kind", "--features=m.txt", "test.csv", OUTPUT], 2,
             '--categorical=kind: the table has no column "kind" (it has 4 columns: "y", "colour", "age", "size")', False),
            ("output", ["-c", "colour,size", "--features=m.txt", "test.csv", "nodir/out.svm"], 1, "nodir/out.svm: cannot write there", False),
        ]
        for name, args, status, message, needs_map in cases:
            for older in ((self.MAP,) if needs_map is True else ("1\tage\tq\n3\tsize=S\ti\n",) if needs_map == "bad" else (None, self.MAP)):
                with self.subTest(failure=name, older_map=older is not None):
                    self.empty()
                    populate(self.cwd, {"test.csv": self.TEST, "bad.csv": self.TEST + "1,red,3,S,x\n", OUTPUT: OLD_OUTPUT,
                                        **({"m.txt": older} if older else {})})
                    before = snapshot(self.cwd)
                    out, err, code = run(args, self.cwd)
                    self.assertEqual((err, code), (stderr_for(message, status), status))
                    self.assertEqual(snapshot(self.cwd), before)

    def test_map_that_cannot_be_used(self):
        populate(self.cwd, {"t.csv": self.TRAIN, "dir": DIR})
        self.check(failure("map_a_folder", ("--features=dir", "t.csv", OUTPUT), 1, "dir: cannot read the feature map", {}))
        self.check(failure("map_folder_missing", ("--features=no/m.txt", "t.csv", OUTPUT), 1,
                           "no/m.txt: cannot write the feature map there", {}))


class StdinClosedTest(FolderTest):
    """With no standard input at all (file descriptor 0 closed), a run on a
    file neither waits nor fails: the input file may even get descriptor 0."""

    def test_runs_on_files(self):
        for args, stdout, writes in ((["t.csv", OUTPUT], "", {OUTPUT: SPARSE}), (["t.csv"], SPARSE, {})):
            with self.subTest(args=args):
                self.empty()
                self.check(Case("closed", tuple(args), stdout=stdout, files={"t.csv": TABLE},
                                writes=writes, stdin=CLOSED))

    def test_failure(self):
        self.check(failure("closed_missing", ("missing.csv", OUTPUT), 1,
                           "missing.csv: cannot open: No such file or directory", {}, stdin=CLOSED))


@unittest.skipUnless(LINUX, "needs symbolic and hard links, and /proc")
class LinksTest(FolderTest):
    pass


add_cases(LinksTest, LINK_CASES)


@unittest.skipUnless(LINUX, "needs symbolic links, FIFOs, device nodes and /proc")
class SpecialOutputTest(FolderTest):
    """An output name that is not a plain file. Through a symbolic link the
    file it names is replaced, beside that file, and the link stays; a FIFO
    or a device is written as it is, never replaced by a file. (Renaming a
    finished file over /dev/null, as root, would replace the system's.)"""

    BAD = TABLE + "1,2,x\n"
    BAD_MESSAGE = 't.csv:4: column 3 (y): "x" is not a number; to leave the column out, use --skip=y, or to make its texts features, --categorical=y'

    def test_symlink_to_a_file(self):
        for name, target in (("beside", "real.svm"), ("in another folder", "sub/real.svm"),
                             ("absolute", CWD + "/sub/real.svm")):
            target = target.replace(CWD, self.cwd)
            for text, status, message in ((TABLE, 0, ""), (self.BAD, 1, self.BAD_MESSAGE)):
                with self.subTest(link=name, status=status):
                    self.empty()
                    populate(self.cwd, {"t.csv": text, "sub": DIR, "link.svm": Symlink(target)})
                    self.write(target, OLD_OUTPUT)
                    before = snapshot(self.cwd)
                    self.assertEqual(run(["t.csv", "link.svm"], self.cwd), (b"", stderr_for(message, status), status))
                    real = os.path.relpath(os.path.join(self.cwd, target), self.cwd)
                    self.assertEqual(snapshot(self.cwd), {**before, real: SPARSE.encode() if status == 0 else before[real]})

    def test_dangling_symlink(self):
        """A link to a file that does not exist yet, as the output or as the
        class file: the file it names is made, and the link stays a link;
        where the link's folder is missing, nothing is written."""
        table = "species,x\nsetosa,1\n"
        # The file, its arguments, what the named file gets, what else is
        # written, and the message where the link's folder is missing.
        files = (("output", ["--classes=c.txt", "t.csv", "link.txt"], "0 1:1\n", {"c.txt": b"setosa\n"},
                  "link.txt: cannot write there"),
                 ("class file", ["--classes=link.txt", "t.csv", OUTPUT], "setosa\n", {OUTPUT: b"0 1:1\n"},
                  "link.txt: cannot write the class names there"))
        targets = (("beside", "real.txt", "real.txt"), ("in another folder", "sub/real.txt", "sub/real.txt"),
                   ("absolute", CWD + "/sub/real.txt", "sub/real.txt"), ("a chain", "next.txt", "sub/real.txt"))
        for kind, args, text, beside, message in files:
            for name, target, real in targets:
                with self.subTest(file=kind, link=name):
                    self.empty()
                    chain = {"next.txt": Symlink("sub/real.txt")} if name == "a chain" else {}
                    populate(self.cwd, {"t.csv": table, "sub": DIR, "link.txt": Symlink(target.replace(CWD, self.cwd)),
                                        **chain})
                    before = snapshot(self.cwd)
                    self.assertEqual(run(args, self.cwd), (b"", b"", 0))
                    self.assertEqual(snapshot(self.cwd), {**before, **beside, real: text.encode()})
            with self.subTest(file=kind, link="into a missing folder"):
                self.empty()
                populate(self.cwd, {"t.csv": table, "link.txt": Symlink("nodir/real.txt")})
                before = snapshot(self.cwd)
                self.assertEqual(run(args, self.cwd), (b"", stderr_for(message, 1), 1))
                self.assertEqual(snapshot(self.cwd), before)

    def test_fifo(self):
        """A reader of the FIFO gets the output, whole lines up to a
        failure; the FIFO stays."""
        for text, status, message in ((TABLE, 0, ""), (self.BAD, 1, self.BAD_MESSAGE)):
            with self.subTest(status=status):
                self.empty()
                populate(self.cwd, {"t.csv": text, "fifo": FIFO})
                reader = subprocess.Popen(["cat", "fifo"], cwd=self.cwd, stdout=subprocess.PIPE)
                try:
                    observed = run(["t.csv", "fifo"], self.cwd)
                    got = reader.communicate(timeout=TIMEOUT)[0]
                finally:
                    if reader.poll() is None:
                        reader.kill()
                        reader.communicate()
                self.assertEqual(observed, (b"", stderr_for(message, status), status))
                self.assertEqual(got, SPARSE.encode())
                self.assertEqual(snapshot(self.cwd), {"t.csv": text.encode(), "fifo": FIFO})

    def test_link_to_standard_output(self):
        populate(self.cwd, {"t.csv": TABLE, "so": Symlink("/proc/self/fd/1")})
        self.assertEqual(run(["t.csv", "so"], self.cwd), (SPARSE.encode(), b"", 0))
        self.assertEqual(snapshot(self.cwd), {"t.csv": TABLE.encode(), "so": Symlink("/proc/self/fd/1")})

    def test_device(self):
        """A node of the null device in the case's folder, where the test may
        make one (as root)."""
        null = os.path.join(self.cwd, "null")
        try:
            os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except OSError:
            self.skipTest("cannot make a device node here")
        populate(self.cwd, {"t.csv": TABLE})
        self.assertEqual(run(["t.csv", "null"], self.cwd), (b"", b"", 0))
        self.assertTrue(stat.S_ISCHR(os.stat(null).st_mode), "the device was replaced")
        self.assertEqual(sorted(os.listdir(self.cwd)), ["null", "t.csv"])


class FifoRun:
    """The program run on the FIFO "table" of `cwd`, with its writer; on
    leaving, the writer is closed and a program still running is killed."""

    def __init__(self, args, cwd, preexec_fn):
        self.proc = subprocess.Popen(command(args), cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.writer = None
        self.cwd = cwd

    def __enter__(self):
        try:
            self.writer = open_fifo_writer(os.path.join(self.cwd, "table"))
        except BaseException:
            self.__exit__()
            raise
        return self

    def close_writer(self):
        if self.writer is not None:
            os.close(self.writer)
            self.writer = None

    def __exit__(self, *exception):
        self.close_writer()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def default_signals():
    """In the child: the three signals as a terminal leaves them, whatever
    the test runs under (a shell's background job starts with SIGINT
    ignored, which the program rightly keeps)."""
    for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signal_number, signal.SIG_DFL)


@unittest.skipUnless(LINUX, "needs FIFOs and SIGHUP")
class SignalTest(FolderTest):
    """A run ended by SIGINT, SIGTERM or SIGHUP while it reads its table
    from a FIFO: it dies by that signal, its temporary files (the output's
    and the class file's) are gone, and the files that stood before are as
    they were."""

    TEMPORARY = re.compile(r"\.(out\.svm|c\.txt)\.[0-9a-f]{8}\.tmp")

    def wait_for_temporaries(self, proc, count):
        """Waits, up to TIMEOUT, until `count` temporary files stand."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            standing = [name for name in os.listdir(self.cwd) if self.TEMPORARY.fullmatch(name)]
            if len(standing) == count or proc.poll() is not None or time.monotonic() > deadline:
                return standing
            time.sleep(0.01)

    def test_signal_removes_the_temporary_files(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for classes, older in ((None, OLD_OUTPUT), ("setosa\n", OLD_OUTPUT), ("setosa\n", None)):
                with self.subTest(signal=signal_number.name, classes=classes is not None, older=older is not None):
                    self.empty()
                    populate(self.cwd, {"table": FIFO, **({OUTPUT: older} if older else {}),
                                        **({"c.txt": classes} if classes else {})})
                    before = snapshot(self.cwd)
                    args = ["--classes=c.txt"] * (classes is not None) + ["table", OUTPUT]
                    with FifoRun(args, self.cwd, default_signals) as run:
                        # Part of the table; the rest never comes.
                        os.write(run.writer, b"y,x\n1,5\n-1,2\n")
                        count = 1 + (classes is not None)
                        self.assertEqual(len(self.wait_for_temporaries(run.proc, count)), count, "temporary files")
                        run.proc.send_signal(signal_number)
                        out, err = run.proc.communicate(timeout=TIMEOUT)
                    proc = run.proc
                    self.assertEqual((out, err, proc.returncode), (b"", b"", -signal_number))
                    self.assertEqual(snapshot(self.cwd), before)

    def test_ignored_signal_stays_ignored(self):
        """Under nohup (SIGHUP ignored) the run goes on to its end."""
        populate(self.cwd, {"table": FIFO})
        with FifoRun(["table", OUTPUT], self.cwd, lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)) as run:
            os.write(run.writer, TABLE.encode())
            self.assertEqual(len(self.wait_for_temporaries(run.proc, 1)), 1, "temporary files")
            run.proc.send_signal(signal.SIGHUP)
            run.close_writer()
            out, err = run.proc.communicate(timeout=TIMEOUT)
        self.assertEqual((out, err, run.proc.returncode), (b"", b"", 0))
        self.assertEqual(snapshot(self.cwd), {"table": FIFO, OUTPUT: SPARSE.encode()})


@unittest.skipUnless(os.name == "posix", "needs POSIX permission bits")
class ModesTest(FolderTest):
    """A replaced output or class file keeps its permission bits, as sed -i
    keeps them; a new one gets the usual mode that the umask leaves."""

    TABLE = "species,x\nsetosa,1\n"
    WRITTEN = {OUTPUT: b"0 1:1\n", "c.txt": b"setosa\n"}

    def mode(self, name):
        return stat.S_IMODE(os.stat(os.path.join(self.cwd, name)).st_mode)

    def test_replaced_file_keeps_its_mode(self):
        for name in (OUTPUT, "c.txt"):
            for mode in (0o600, 0o640, 0o755, 0o444):
                with self.subTest(file=name, mode=oct(mode)):
                    self.empty()
                    # An older class file is read: it holds the one name.
                    populate(self.cwd, {"t.csv": self.TABLE, name: "setosa\n" if name == "c.txt" else OLD_OUTPUT})
                    os.chmod(os.path.join(self.cwd, name), mode)
                    self.assertEqual(run(["--classes=c.txt", "t.csv", OUTPUT], self.cwd), (b"", b"", 0))
                    self.assertEqual(snapshot(self.cwd), {"t.csv": self.TABLE.encode(), **self.WRITTEN})
                    self.assertEqual(oct(self.mode(name)), oct(mode))

    def test_new_file_takes_the_umask(self):
        for umask in (0o022, 0o077, 0o027):
            with self.subTest(umask=oct(umask)):
                self.empty()
                populate(self.cwd, {"t.csv": self.TABLE})
                old = os.umask(umask)
                try:
                    self.assertEqual(run(["--classes=c.txt", "t.csv", OUTPUT], self.cwd), (b"", b"", 0))
                finally:
                    os.umask(old)
                for name in self.WRITTEN:
                    self.assertEqual(oct(self.mode(name)), oct(0o666 & ~umask), name)


@unittest.skipUnless(LINUX and resource and hasattr(signal, "SIGXFSZ"), "needs setrlimit and /dev/full")
class WriteFailureTest(FolderTest):
    """The output cannot be written whole: past a file-size limit
    (RLIMIT_FSIZE, its signal ignored, as on a full disk), or on /dev/full.
    A file output does not appear, or stays as it was, and no temporary file
    is left; the class file is not written."""

    def tables(self):
        big = "".join(f"{i % 2},{i}.25,7,-{i}\n" for i in range(100_000))
        # Small enough to sit in the file stream's own buffer until the end.
        return {"big": (big, 64 << 10), "small": (TABLE, 8)}

    def test_file_output(self):
        for name, (text, limit) in self.tables().items():
            for older in (None, OLD_OUTPUT):
                for classes in (None, "1\n"):
                    with self.subTest(table=name, older_output=older is not None, classes=classes is not None):
                        self.empty()
                        folder = {"t.csv": text, **({OUTPUT: older} if older else {}),
                                  **({"c.txt": classes} if classes else {})}
                        populate(self.cwd, folder)
                        before = snapshot(self.cwd)
                        args = ["--classes=c.txt"] * (classes is not None) + ["t.csv", OUTPUT]
                        self.assertEqual(run(args, self.cwd, file_size=limit),
                                         (b"", stderr_for(f"{OUTPUT}: cannot write", 1), 1))
                        self.assertEqual(snapshot(self.cwd), before)

    def test_standard_output_full(self):
        populate(self.cwd, {"t.csv": self.tables()["big"][0]})
        with open("/dev/full", "wb") as full:
            observed = run(["--classes=c.txt", "t.csv"], self.cwd, stdout=full)
        self.assertEqual(observed, (None, stderr_for("(standard output): cannot write", 1), 1))
        self.assertEqual(sorted(os.listdir(self.cwd)), ["t.csv"])


def read_usage():
    out = subprocess.run(command(["--help"]), stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    if out.returncode != 0 or out.stderr:
        raise SystemExit(f"{PROGRAM} --help: exit status {out.returncode}, stderr {out.stderr!r}")
    return out.stdout.decode()


def main():
    global PROGRAM, USAGE
    if len(sys.argv) < 2 or not os.path.isfile(sys.argv[1]):
        print("usage: csv_cli_test.py path/to/sparsify-csv [unittest options]")
        return 2
    PROGRAM = os.path.abspath(sys.argv[1])
    USAGE = read_usage()
    result = unittest.main(argv=[sys.argv[0], *sys.argv[2:]], exit=False).result
    passed = result.wasSuccessful() and result.testsRun > 0
    print(f"csv_cli_test: {result.testsRun} tests run, {len(result.failures)} failures,"
          f" {len(result.errors)} errors, {len(result.skipped)} skipped -> {'PASS' if passed else 'FAIL'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
