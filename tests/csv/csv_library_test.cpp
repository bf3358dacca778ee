// convert_csv as a program that embeds the library calls it: the typed
// options, those it refuses, the failures and their messages, the class
// names, and the streams as it leaves them, whatever ends the conversion.

#include <sparsify/csv_conversion.hpp>
#include <sparsify/row_conversion.hpp>

#include "numbers/exact_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <streambuf>
#include <ios>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Every allocation of the test program goes through here, so that the
// allocation that a test picks can fail as it would when memory runs out.
namespace {
// Counts down the allocations that may still succeed. Set to 2, it lets two through (2 to 1 to 0)
// and the third throws; at 0 the very next one does. The last test of the program arms it,
// operator new below changes it, and everything in the process that allocates through operator new
// uses it up, the test framework's own strings included.
long allocations_until_failure = -1;  // -1: none fails
}

// GCC takes the free() below for one of memory from operator new, which is
// what the replacement pair does on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The replacement is global, so it serves library, tests and framework alike. The counter goes
// back to -1 before the throw, so one arming fails one allocation and the code that handles the
// exception can allocate again.
void* operator new(std::size_t size)
{
    if (allocations_until_failure == 0) {
        allocations_until_failure = -1;
        throw std::bad_alloc();
    }
    // Counts only above zero: at -1 the counter has to stay put, or ordinary allocations would
    // drive it further down and the test for -1 would no longer mean "none armed".
    if (allocations_until_failure > 0) --allocations_until_failure;
    // malloc(0) may return null, which would pass for exhausted memory here, while operator new
    // has to return a pointer even for size 0. Asking for one byte keeps the two apart.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory that the replacement above took from malloc has to go back through free, so the forms of
// new and delete are replaced together; changing one side alone would mix two allocators.
void operator delete(void* p) noexcept { std::free(p); }
// The sized form, which a compiler may call where it knows the object's size; free() has no use
// for the size.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace sparsify {
namespace {

// Runs one conversion from string to string. The text written is copied out after a failure too,
// so a test can check how far a failing run got, and it replaces what an earlier call left in
// output. Without a class list (null, the default) a label that is text ends in
// error_code::text_label instead of getting a number.
result convert(const std::string& table, const csv_options& options, std::string& output, std::vector<std::string>* classes = nullptr)
{
    std::istringstream input(table);
    std::ostringstream out;
    const result outcome = convert_csv(input, out, options, classes);
    output = out.str();
    return outcome;
}

// Gathers option sets that hold one bad setting apiece and runs them over the same small table.
// Every refusal has to name the option three ways (the enumerator, the member's name in text, the
// message) and come before a single byte of output.
TEST(CsvLibrary, RefusesTheValuesItDoesNotTake)
{
    // One option set to be refused. The text in what appears just in the output of a failed check;
    // member is compared with the outcome's text and built into the message expected; entry is the
    // index expected in skip_entry, 0 where the fault is in no entry of skip.
    struct refused {
        const char* what;
        csv_options options;
        option_name option;
        const char* member;
        std::size_t entry;
    };
    std::vector<refused> cases;
    // Starts from default options and lets change spoil them, so nothing but that change can be
    // the cause of the refusal. The parameter is auto because each lambda passed in has a type of
    // its own.
    const auto add = [&cases](const char* what, option_name option, const char* member, auto change, std::size_t entry = 0) {
        csv_options options;
        change(options);
        cases.push_back({what, options, option, member, entry});
    };
    using o = option_name;
    // The digits taken run from 1 to 17, as the next test confirms at both ends, so 18 and 0 stand
    // just outside the range and 40 and -1 well outside it.
    add("precision 40", o::precision, "precision", [](csv_options& c) { c.precision = precision::digits(40); });
    add("precision 18", o::precision, "precision", [](csv_options& c) { c.precision = precision::digits(18); });
    add("precision 0", o::precision, "precision", [](csv_options& c) { c.precision = precision::digits(0); });
    add("precision -1", o::precision, "precision", [](csv_options& c) { c.precision = precision::digits(-1); });
    // A cast can put a value into the enumeration's type that no enumerator has. The conversion
    // has to refuse it rather than fall into some branch for a known kind; the delimiter, header,
    // label and skip cases below do the same.
    add("a precision kind out of the enumeration", o::precision, "precision",
        [](csv_options& c) { c.precision.type = static_cast<precision::kind>(5); });
    add("a line break for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character('\n'); });
    add("a CR for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character('\r'); });
    add("a quote for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character('"'); });
    add("a letter for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character('x'); });
    // Runs of blanks are delimiter::blanks(); a single space is no
    // delimiter of its own.
    add("a space for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character(' '); });
    add("a zero byte for the delimiter", o::delimiter, "delimiter", [](csv_options& c) { c.delimiter = delimiter::character('\0'); });
    add("a delimiter kind out of the enumeration", o::delimiter, "delimiter",
        [](csv_options& c) { c.delimiter.type = static_cast<delimiter::kind>(9); });
    add("a decimal ';'", o::decimal, "decimal", [](csv_options& c) { c.decimal = ';'; });
    // Either value is taken on its own: the next test uses a comma delimiter and, separately, a
    // decimal comma. Together a comma would have two meanings, and the option blamed for it is
    // decimal, not delimiter.
    add("a decimal comma with the comma delimiter", o::decimal, "decimal", [](csv_options& c) {
        c.decimal = ',';
        c.delimiter = delimiter::character(',');
    });
    add("a header value out of the enumeration", o::header, "header", [](csv_options& c) { c.header = static_cast<header_line>(7); });
    add("a label kind out of the enumeration", o::label, "label", [](csv_options& c) { c.label.type = static_cast<column::kind>(4); });
    add(
        "a skipped column's kind out of the enumeration", o::skip, "skip",
        [](csv_options& c) {
            // A well-formed column whose kind alone is spoiled. It stands behind two entries in
            // good order, so the index expected is 2, counted from 0; a refusal that reported just
            // the first entry, or a count from 1, would fail here.
            column odd = column::number(1);
            odd.type = static_cast<column::kind>(-1);
            c.skip = {column::named("a"), column_range{1, 1}, odd};
        },
        2);
    // A comment character that a line of data could start with, or that
    // splits or ends lines.
    for (const char comment : {'1', '+', '-', '.', '"', ' ', '\t', '\n', '\r', '\xe9'})
        add("a comment character that data may start with", o::comment, "comment", [comment](csv_options& c) { c.comment = comment; });
    // The comma is not in the list of characters above, since it is the pair that is refused: with
    // a decimal comma set, a line of data could begin with one. The option named is comment,
    // although decimal was changed too.
    add("the decimal comma for the comment", o::comment, "comment", [](csv_options& c) {
        c.decimal = ',';
        c.comment = ',';
    });
    // The same for a delimiter: a line whose first field is empty starts with ';', and would be
    // taken for a comment.
    add("the delimiter for the comment", o::comment, "comment", [](csv_options& c) {
        c.delimiter = delimiter::character(';');
        c.comment = ';';
    });
    // The table is the same for all the cases. Under default options it has lines that fail as
    // well, so the check for invalid_option also shows that the options are judged ahead of the
    // data.
    for (const refused& c : cases) {
        std::string output;
        const result outcome = convert("a;b\n1;2,5\n3;4\n", c.options, output);
        EXPECT_EQ(outcome.error, error_code::invalid_option) << c.what;
        EXPECT_EQ(outcome.option, c.option) << c.what;
        EXPECT_EQ(outcome.text, c.member) << c.what;
        // Checked for the options other than skip too, where it has to stay 0.
        EXPECT_EQ(outcome.skip_entry, c.entry) << c.what;
        EXPECT_EQ(message(outcome), std::string("the option ") + c.member + " has a value that the conversion does not take") << c.what;
        EXPECT_EQ(output, "") << c.what;
    }
}

// Crosses six delimiters with four precisions, 24 runs, over a table of a single column. No line
// of it holds a delimiter, and its values need one digit, so the same output is right for every
// pair and a failure can only come from the options.
TEST(CsvLibrary, TakesTheValuesItDocuments)
{
    const delimiter delimiters[] = {delimiter::detect(),         delimiter::character(','), delimiter::character(';'),
                                    delimiter::character('|'),   delimiter::character('\t'), delimiter::blanks()};
    const precision precisions[] = {precision::as_written(), precision::digits(1), precision::digits(6), precision::digits(17)};
    for (const delimiter d : delimiters) {
        for (const precision p : precisions) {
            csv_options options;
            options.delimiter = d;
            options.precision = p;
            std::string output;
            // The delimiter goes into the failure text as a number, since a tab or another
            // unprintable symbol would not show as a character.
            EXPECT_EQ(convert("1\n-2\n", options, output).error, error_code::none) << int{d.symbol} << " " << p.count;
            EXPECT_EQ(output, "1\n-2\n");
        }
    }
    csv_options options;
    // With the delimiter left to be detected, "1;2,5" splits at the ';' and the comma belongs to
    // the number. The output has a point whatever the input's decimal character is: 2,5 becomes
    // 2.5.
    options.decimal = ',';
    std::string output;
    EXPECT_EQ(convert("1;2,5\n", options, output).error, error_code::none);
    EXPECT_EQ(output, "1 1:2.5\n");
}

// A name is the header's name, whatever it looks like: a keyword, a
// number, a range. Each case's header puts the column so named elsewhere
// than the word would put it.
TEST(CsvLibrary, ANameIsAlwaysAName)
{
    // Each value is ten times its column's number, so the output tells which columns were taken.
    // The name "3" heads column 1, "first" column 2, "1-1" column 3 and "last" column 4: reading a
    // name as a number or keyword would pick another column and change the output.
    const std::string table = "3,first,1-1,last,x\n10,20,30,40,50\n";
    // The label and the skip list to set, with the single output line they have to give.
    struct named_case {
        const char* what;
        column label;
        std::vector<skipped_column> skip;
        const char* output;
    };
    // Features are numbered anew from 1 over the columns that remain, with no gap for the label or
    // a column left out. In the last case the label is column 5, the range takes 2 and 3, "first"
    // is column 2 again and "3" is column 1, so column 4 alone remains: "50 1:40". Naming a column
    // twice in skip is no error.
    const named_case cases[] = {
        {"the label named first", column::named("first"), {}, "20 1:10 2:30 3:40 4:50\n"},
        {"the label named last", column::named("last"), {}, "40 1:10 2:20 3:30 4:50\n"},
        {"the label named 3", column::named("3"), {}, "10 1:20 2:30 3:40 4:50\n"},
        {"the label numbered 3", column::number(3), {}, "30 1:10 2:20 3:40 4:50\n"},
        {"the label first", column::first(), {}, "10 1:20 2:30 3:40 4:50\n"},
        {"the label last", column::last(), {}, "50 1:10 2:20 3:30 4:40\n"},
        {"skip the name 1-1", column::last(), {column::named("1-1")}, "50 1:10 2:20 3:40\n"},
        {"skip the range 1-1", column::last(), {column_range{1, 1}}, "50 1:20 2:30 3:40\n"},
        {"skip the name first", column::last(), {column::named("first")}, "50 1:10 2:30 3:40\n"},
        {"skip the name 3", column::last(), {column::named("3")}, "50 1:20 2:30 3:40\n"},
        {"skip the column numbered 3", column::last(), {column::number(3)}, "50 1:10 2:20 3:40\n"},
        // The label column::first() leaves out: the first column.
        {"skip column::first()", column::last(), {column::first()}, "50 1:20 2:30 3:40\n"},
        {"skip a range and names, overlapping", column::named("x"), {column_range{2, 3}, column::named("first"), column::named("3")}, "50 1:40\n"},
    };
    for (const named_case& c : cases) {
        csv_options options;
        options.label = c.label;
        options.skip = c.skip;
        std::string output;
        const result outcome = convert(table, options, output);
        EXPECT_EQ(outcome.error, error_code::none) << c.what << ": " << message(outcome);
        EXPECT_EQ(output, c.output) << c.what;
    }
}

// Options that do not fit the table: which option, which entry of skip,
// and the column as the message shows it.
TEST(CsvLibrary, ColumnsTheTableLacksNameTheirOption)
{
    // The name b heads two columns, which makes it ambiguous as a name, while columns 2 and 3 can
    // still be given by number.
    const std::string table = "a,b,b,d\n1,2,3,4\n";
    // What to set and how it has to fail. The member entry counts from 0 within skip, and is also
    // 0 where the label is at fault, so it says something only together with option.
    struct column_case {
        const char* what;
        column label;
        std::vector<skipped_column> skip;
        error_code error;
        option_name option;
        std::size_t entry;
        std::string message;
    };
    // Builds the message expected for a column that the table lacks. What was asked for is shown
    // as it was given: a number as its digits, a reversed range as "3-2", a name as it stands.
    const auto no_column = [](const char* shown) {
        return std::string("the table has no column \"") + shown + "\" (it has 4 columns: \"a\", \"b\", \"b\", \"d\")";
    };
    // This message and the next one do not list the table's columns, unlike the one built by
    // no_column.
    const std::string twice = "the header names more than one column \"b\"; give its number";
    const std::string skipped = "the label's column cannot be left out";
    using e = error_code;
    using o = option_name;
    // Two rules of order show here. The label is looked up before skip, so where both ask for "z"
    // the label is blamed. Within skip, an entry in good order does not hide a later one: column 2
    // followed by the range 3-2 fails at entry 1. The label is compared by the column it resolves
    // to, not by how it was given: "d" and column::last() are both column 4 and collide.
    const column_case cases[] = {
        {"the label numbered 0", column::number(0), {}, e::unknown_column, o::label, 0, no_column("0")},
        {"the label numbered -3", column::number(-3), {}, e::unknown_column, o::label, 0, no_column("-3")},
        {"the label numbered past the columns", column::number(5), {}, e::unknown_column, o::label, 0, no_column("5")},
        {"the label named as no column", column::named("first"), {}, e::unknown_column, o::label, 0, no_column("first")},
        {"the label named twice", column::named("b"), {}, e::ambiguous_column, o::label, 0, twice},
        {"the label fails before skip", column::named("z"), {column::named("z")}, e::unknown_column, o::label, 0, no_column("z")},
        {"a reversed range", column::first(), {column::number(2), column_range{3, 2}}, e::unknown_column, o::skip, 1, no_column("3-2")},
        {"a range from 0", column::first(), {column_range{0, 2}}, e::unknown_column, o::skip, 0, no_column("0-2")},
        {"a range past the columns", column::first(), {column_range{2, 5}}, e::unknown_column, o::skip, 0, no_column("2-5")},
        {"a name the header lacks, third", column::first(), {column::number(2), column::named("d"), column::named("e")}, e::unknown_column,
         o::skip, 2, no_column("e")},
        {"a name held twice", column::first(), {column::named("b")}, e::ambiguous_column, o::skip, 0, twice},
        {"a range over the label", column::number(3), {column::number(4), column_range{1, 3}}, e::label_skipped, o::skip, 1, skipped},
        {"the label by name", column::named("d"), {column::last()}, e::label_skipped, o::skip, 0, skipped},
    };
    for (const column_case& c : cases) {
        csv_options options;
        options.label = c.label;
        options.skip = c.skip;
        std::string output;
        const result outcome = convert(table, options, output);
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_EQ(outcome.option, c.option) << c.what;
        EXPECT_EQ(outcome.skip_entry, c.entry) << c.what;
        // The number of columns is filled in for all three kinds of error, including those whose
        // message does not mention it.
        EXPECT_EQ(outcome.count, 4) << c.what;
        EXPECT_EQ(message(outcome), c.message) << c.what;
        EXPECT_EQ(output, "") << c.what;
    }
    // A table of one column, for the singular "1 column" in the message; the cases above use
    // "columns".
    std::string output;
    csv_options options;
    options.label = column::named("z");
    EXPECT_EQ(message(convert("a\n1\n", options, output)), "the table has no column \"z\" (it has 1 column: \"a\")");
}

// A name the header lacks: the message lists the header's names, and the
// one the name differs from only in letter case or by its quotes; without
// a header it says so.
TEST(CsvLibrary, NoColumnNamesTheHeadersNames)
{
    // Builds a header of 25 names, c0 to c24, with one line of data to match. That is five more
    // names than the message lists.
    std::string wide_header = "c0";
    for (int i = 1; i < 25; ++i) wide_header += ",c" + std::to_string(i);
    std::string wide_line = "1";
    for (int i = 1; i < 25; ++i) wide_line += ",1";
    // The part of the list that the message still shows, c0 to c19; after it the case expects ",
    // ..." in place of the other five.
    std::string first_20 = "\"c0\"";
    for (int i = 1; i < 20; ++i) first_20 += ", \"c" + std::to_string(i) + "\"";
    struct name_case {
        const char* what;
        std::string table;
        header_line header;
        column label;
        std::string message;
    };
    // A near name is one that matches once letter case or a pair of outer quotes is disregarded,
    // or both: 'species' in single quotes finds species, and Y finds a header name that itself
    // holds quotes. Blanks still count, so a quoted "y " finds no y, and an empty name is not
    // offered as near. Control bytes are written as \x01, both in the name asked for and in the
    // list.
    const name_case cases[] = {
        {"letter case", "sepal length,species\n1,2\n", header_line::detect, column::named("Species"),
         "the table has no column \"Species\" (it has 2 columns: \"sepal length\", \"species\"; \"species\" differs only in letter case)"},
        {"quotes kept by the shell", "a,species\n1,2\n", header_line::detect, column::named("'species'"),
         "the table has no column \"'species'\" (it has 2 columns: \"a\", \"species\"; \"species\" differs only by the quotes around it)"},
        {"quotes in the header", "a,\"\"\"y\"\"\"\n1,2\n", header_line::detect, column::named("Y"),
         "the table has no column \"Y\" (it has 2 columns: \"a\", \"\"y\"\"; \"\"y\"\" differs only in letter case and by the quotes around it)"},
        {"blanks inside quotes are part of the name", "a,Y,y\n1,2,3\n", header_line::detect, column::named("\"y \""),
         "the table has no column \"\"y \"\" (it has 3 columns: \"a\", \"Y\", \"y\")"},
        {"no near name but the empty one", "a,\n1,2\n", header_line::detect, column::named("''"),
         "the table has no column \"''\" (it has 2 columns: \"a\", \"\")"},
        {"more than 20 names", wide_header + "\n" + wide_line + "\n",
         header_line::detect, column::named("C3"),
         "the table has no column \"C3\" (it has 25 columns: " + first_20 + ", ...; \"c3\" differs only in letter case)"},
        {"a number past the columns", "a,b\n1,2\n", header_line::detect, column::number(3),
         "the table has no column \"3\" (it has 2 columns: \"a\", \"b\")"},
        {"a control byte in a name", "a\x01,b\n1,2\n", header_line::detect, column::named("A\x01"),
         "the table has no column \"A\\x01\" (it has 2 columns: \"a\\x01\", \"b\"; \"a\\x01\" differs only in letter case)"},
        {"no header", "1,2\n3,4\n", header_line::absent, column::named("a"),
         "the table has no header, so no column \"a\"; give its number (it has 2 columns)"},
        {"no header, a number", "1,2\n3,4\n", header_line::absent, column::number(3), "the table has no column \"3\" (it has 2 columns)"},
    };
    // The error code is the same with and without a header; only the wording of the message tells
    // the two apart.
    for (const name_case& c : cases) {
        csv_options options;
        options.header = c.header;
        options.label = c.label;
        std::string output;
        const result outcome = convert(c.table, options, output);
        EXPECT_EQ(outcome.error, error_code::unknown_column) << c.what;
        EXPECT_EQ(message(outcome), c.message) << c.what;
    }
}

// A header name among the columns given makes the first line a header,
// numbers and all: "1960,1961,1962" names years.
TEST(CsvLibrary, ANameMakesTheFirstLineAHeader)
{
    csv_options options;
    // A first line of nothing but numbers would otherwise count as data. Taken as a header here,
    // it leaves one record: the label from column 3, and columns 1 and 2 as features 1 and 2.
    options.label = column::named("1962");
    std::string output;
    EXPECT_EQ(convert("1960,1961,1962\n1,2,3\n", options, output).error, error_code::none);
    EXPECT_EQ(output, "3 1:1 2:2\n");
    // The label is now given by position, so the name in skip is the one thing left that can make
    // the first line a header. Column 2 is left out and column 3 becomes feature 2's predecessor,
    // feature 1: "1 1:3".
    options.label = column::first();
    options.skip = {column::named("1961")};
    EXPECT_EQ(convert("1960,1961,1962\n1,2,3\n", options, output).error, error_code::none);
    EXPECT_EQ(output, "1 1:3\n");
    // An explicit header_line::absent outweighs the name still in skip: the line stays data, and
    // the name then has no header to be found in.
    options.header = header_line::absent;
    EXPECT_EQ(convert("1960,1961,1962\n1,2,3\n", options, output).error, error_code::unknown_column);
}

// The words of each failure of a line, as sparsify-csv has always printed
// them after "INPUT:LINE: ".
TEST(CsvLibrary, MessagesOfTheLinesFailures)
{
    struct message_case {
        const char* what;
        // A std::string, since the UTF-16 and UTF-32 tables hold zero bytes at which a plain
        // literal would end; those two pass their lengths, 10 and 8. The literal after the byte
        // order mark is split because the letter a that follows would be read as part of the
        // hexadecimal escape.
        std::string table;
        char decimal;
        error_code error;
        std::uint64_t line;
        const char* message;
    };
    using e = error_code;
    // Where the first data line has one field more than the header, its first field is a row name.
    // Field counts then include it, but column numbers do not: in "r,1,x" the x is column 2. The
    // advice names a column by its header name where that identifies it, and by its number where
    // the name is repeated, holds a control byte or looks like a range, as "1-2" does. A hint
    // about decimal commas, thousands separators or comment lines is added where the text at
    // fault, or the start of the line, suggests one.
    const message_case cases[] = {
        {"too many fields", "a,b\n1,2\n1,2,3\n", '.', e::field_count, 3, "3 fields, where the first line has 2"},
        {"too few after row names", "a,b\nr,1,2\n1,2\n", '.', e::field_count, 3, "2 fields, where the first data line has 3 (a row name and 2 columns)"},
        {"too many after row names", "a,b\nr,1,2\nr,1,2,3\n", '.', e::field_count, 3, "4 fields, where the first data line has 3 (a row name and 2 columns)"},
        {"text after a row name's quote", "a,b\nr,1,2\n\"r\"x,1,2\n", '.', e::text_after_quote, 3, "the row name: text after the closing quote in \"r\"x,1,2"},
        {"a column after row names", "a,b\nr,1,2\nr,1,x\n", '.', e::not_a_number, 3, "column 2 (b): \"x\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b"},
        {"one field", "a,b\n\n1\n", '.', e::field_count, 3, "1 field, where the first line has 2"},
        {"an open quote", "a,b\n1,\"x\n", '.', e::open_quote, 2, "column 2 (b): the quote that opens \"x is still open at the end of the table"},
        {"text after a quote", "a,b\n1,\"x\"y\n", '.', e::text_after_quote, 2, "column 2 (b): text after the closing quote in \"x\"y"},
        {"text as a feature", "a,b\n1,big\n", '.', e::not_a_number, 2, "column 2 (b): \"big\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b"},
        {"a decimal comma as a feature", "y;x\n1;2\n1;2,5\n", '.', e::not_a_number, 3,
         "column 2 (x): \"2,5\" is not a number (for a decimal comma, use --decimal=, with a delimiter other than ,); to leave the column out, use "
         "--skip=x, or to make its texts features, --categorical=x"},
        {"text after a decimal comma", "a;b\n1;2,5x\n", ',', e::not_a_number, 2,
         "column 2 (b): \"2,5x\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b"},
        {"a control byte in a name, and a CR", "y,x\x1b\n1,a\r\n", '.', e::not_a_number, 2,
         "column 2 (x\\x1b): \"a\" is not a number; to leave the column out, use --skip=2, or to make its texts features, --categorical=2"},
        {"a name held twice", "y,x,x\n1,2,a\n", '.', e::not_a_number, 2, "column 3 (x): \"a\" is not a number; to leave the column out, use --skip=3, or to make its texts features, --categorical=3"},
        {"a name of digits and a dash", "y,1-2\n1,a\n", '.', e::not_a_number, 2,
         "column 2 (1-2): \"a\" is not a number; to leave the column out, use --skip=2, or to make its texts features, --categorical=2"},
        {"no header", "1,2\n1,a\n", '.', e::not_a_number, 2, "column 2: \"a\" is not a number; to leave the column out, use --skip=2, or to make its texts features, --categorical=2"},
        {"a CR inside quotes", "y,x\n1,\"a\rb\"\n", '.', e::not_a_number, 2,
         "column 2 (x): \"a\\rb\" is not a number; to leave the column out, use --skip=x, or to make its texts features, --categorical=x"},
        {"too large", "a,b\n1,1e400\n", '.', e::too_large, 2, "column 2 (b): 1e400 is too large for a double"},
        {"a text label", "a,b\nsetosa,1\n", '.', e::text_label, 2,
         "column 1 (a): the label \"setosa\" is not a number; to number class names, use --classes=FILE"},
        {"a decimal comma label", "a;b\n2,5;1\n", '.', e::text_label, 2,
         "column 1 (a): the label \"2,5\" is not a number (for a decimal comma, use --decimal=, with a delimiter other than ,)"},
        {"a missing label", "a,b\n,1\n", '.', e::missing_label, 2, "column 1 (a): the label is missing"},
        {"a nameless label column", ",a\n,1\n", '.', e::missing_label, 2, "column 1: the label is missing, and the header has no name for its column"},
        // A line of notes, without the comment character given.
        {"a failing line that starts with '#'", "a,b\n1,2\n  # by hand\n", '.', e::text_label, 3,
         "column 1 (a): the label \"# by hand\" is not a number; to number class names, use --classes=FILE; for comment lines, use --comment=#"},
        {"a failure after a first line that starts with '#'", "#a,b\n1,2\n1,x\n", '.', e::not_a_number, 3,
         "column 2 (b): \"x\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b; for comment lines, use --comment=#"},
        {"a '#' inside a failing line", "a,b\n1,#\n", '.', e::not_a_number, 2,
         "column 2 (b): \"#\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b"},
        // UTF-16 and UTF-32, before anything is written.
        {"UTF-16 with its byte order mark", std::string("\xFF\xFE" "a\0,\0b\0\n\0", 10), '.', e::not_utf8, 0,
         "the table is UTF-16 (little-endian); convert it to UTF-8 first"},
        {"UTF-32 without one", std::string("\0\0\0a\0\0\0\n", 8), '.', e::not_utf8, 0, "the table is UTF-32 (big-endian); convert it to UTF-8 first"},
        {"text in three columns", "y,a,b,c\n1,p,2,q\n", '.', e::not_a_number, 2,
         "column 2 (a): \"p\" is not a number; columns 2 (a), 4 (c) hold text on this line: to leave them out, use --skip=a,c, or to make "
         "their texts features, --categorical=a,c"},
        {"thousands as a feature", "y,x\n1,\"50,708\"\n", '.', e::not_a_number, 2,
         "column 2 (x): \"50,708\" is not a number (it looks like a number with thousands separators, which are not read: write the numbers "
         "without them); to leave the column out, use --skip=x, or to make its texts features, --categorical=x"},
        {"thousands by points under a decimal comma", "y;x\n1;3.615\n", ',', e::not_a_number, 2,
         "column 2 (x): \"3.615\" is not a number (it looks like a number with thousands separators, which are not read: write the numbers "
         "without them); to leave the column out, use --skip=x, or to make its texts features, --categorical=x"},
        {"thousands as the label", "y;x\n1.234.567;1\n", '.', e::text_label, 2,
         "column 1 (y): the label \"1.234.567\" is not a number (it looks like a number with thousands separators, which are not read: write "
         "the numbers without them)"},
    };
    for (const message_case& c : cases) {
        csv_options options;
        options.decimal = c.decimal;
        std::string output;
        // No class list is passed, so text in the label column fails here and its message can
        // point to --classes.
        const result outcome = convert(c.table, options, output);
        EXPECT_EQ(outcome.error, c.error) << c.what;
        EXPECT_EQ(outcome.line, c.line) << c.what;
        EXPECT_EQ(message(outcome), c.message) << c.what;
        // Empty output is demanded only for a refused encoding. Other failures may come after
        // lines that were converted already, whose output remains.
        if (c.error == e::not_utf8) {
            EXPECT_EQ(output, "") << c.what;
        }
    }
    // A default result stands for success, and success has no words.
    EXPECT_EQ(message(result{}), "");
    // The comment character given, a line that starts with it is left out,
    // and a failing line that starts with '#' is no comment of it.
    csv_options options;
    options.comment = '%';
    std::string output;
    const result outcome = convert("% notes\na,b\n1,2\n# x,y\n", options, output);
    EXPECT_EQ(outcome.error, e::text_label);
    EXPECT_EQ(outcome.line, 4u);
    EXPECT_FALSE(outcome.comment_line);
    EXPECT_EQ(output, "1 1:2\n");
}

// A text in a feature column names every text column of its line, this
// one first, each with what --skip needs to name it; the other columns
// (numbers, missing values, the label, the ones left out, those past a
// fault of the quotes) are not among them.
TEST(CsvLibrary, TextColumnsOfTheFailingLine)
{
    // The table below has eight columns. Label and skip are given by names that occur once in its
    // header; the name a occurs twice, at columns 1 and 5.
    csv_options options;
    options.label = column::named("y");
    options.skip = {column::named("s")};
    std::string output;
    // Lets the label "k" on the failing line pass as a class name. Without a list, the text in the
    // label column could not stand beside a failure of a feature.
    std::vector<std::string> classes;
    const result outcome = convert("a,y,s,b,a,c,d,e\n1,2,3,4,5,6,7,8\nx,k,t,NA,\"z\",3,\"w\"\"\",\"q\n", options, output, &classes);
    ASSERT_EQ(outcome.error, error_code::not_a_number);
    EXPECT_EQ(outcome.column, 1);
    EXPECT_FALSE(outcome.thousands);
    // The size has to be right before the entries are indexed, hence ASSERT here and EXPECT after
    // it.
    ASSERT_EQ(outcome.text_columns.size(), 3u);
    EXPECT_EQ(outcome.text_columns[0].column, 1);
    EXPECT_EQ(outcome.text_columns[0].name, "a");
    // A repeated name cannot pick out a column, so this flag decides between name and number in
    // the advice: columns 1 and 5 appear as numbers and column 7 as d, giving --skip=1,5,d.
    EXPECT_TRUE(outcome.text_columns[0].name_repeated);
    EXPECT_EQ(outcome.text_columns[1].column, 5);
    EXPECT_TRUE(outcome.text_columns[1].name_repeated);
    EXPECT_EQ(outcome.text_columns[2].column, 7);
    EXPECT_EQ(outcome.text_columns[2].name, "d");
    EXPECT_FALSE(outcome.text_columns[2].name_repeated);
    EXPECT_EQ(message(outcome), "column 1 (a): \"x\" is not a number; columns 1 (a), 5 (a), 7 (d) hold text on this line: to leave them out, "
                                "use --skip=1,5,d, or to make their texts features, --categorical=1,5,d");
    // One text column alone keeps the message of a single column.
    const result alone = convert("a,b\n1,x\n", csv_options{}, output);
    // The list holds the failing column even when it is the only one; the message changes its form
    // from two entries on.
    ASSERT_EQ(alone.text_columns.size(), 1u);
    EXPECT_EQ(message(alone), "column 2 (b): \"x\" is not a number; to leave the column out, use --skip=b, or to make its texts features, --categorical=b");
}

// A delimiter that the first line lacks comes back with what the line
// shows instead, and which option is at fault, before any output.
TEST(CsvLibrary, DelimiterTheFirstLineLacks)
{
    std::string output;
    csv_options given;
    given.delimiter = delimiter::character('\t');
    const result absent = convert("\n\"x\ty\";b;c,d\n1;2;3\n", given, output);
    EXPECT_EQ(absent.error, error_code::delimiter_absent);
    EXPECT_EQ(absent.option, option_name::delimiter);
    EXPECT_EQ(absent.line, 2u);
    EXPECT_EQ(absent.delimiter, '\t');
    EXPECT_EQ(absent.found, ';');
    EXPECT_EQ(absent.count, 2);
    EXPECT_EQ(message(absent), "the first line holds no tab but 2 \";\"; give -d ; or leave -d out");
    EXPECT_EQ(output, "");
    // The delimiter stays at its default, to be detected. A decimal comma rules the comma out as a
    // delimiter, and a line without other candidates falls back to blanks, reported as ' '. The
    // two commas found show that the decimal option is the likely culprit, so that is the one
    // named, not the delimiter.
    csv_options comma;
    comma.decimal = ',';
    const result fallen_back = convert("a,b,c\n1,2,3\n", comma, output);
    EXPECT_EQ(fallen_back.error, error_code::delimiter_absent);
    EXPECT_EQ(fallen_back.option, option_name::decimal);
    EXPECT_EQ(fallen_back.delimiter, ' ');
    EXPECT_EQ(fallen_back.found, ',');
    EXPECT_EQ(fallen_back.count, 2);
    EXPECT_TRUE(fallen_back.comma_point);
    // One column of values is a table, whatever it holds.
    EXPECT_EQ(convert("1,5\n2,5\n", comma, output).error, error_code::none);
    // Under the same options this table passes, though its lines hold commas and no blanks as
    // well: "1,5" reads as one number, while "a,b,c" does not.
    EXPECT_EQ(output, "1.5\n2.5\n");
}

// The report: the records written, blank lines and the header not among
// them, as far as a failing run went; the warnings only after a run that
// read the whole table, each in its words, and the report handed in is
// emptied first.
TEST(CsvLibrary, ReportOfRecordsAndWarnings)
{
    // Hands in a report that already holds 99 records and two warnings, so a conversion that added
    // to it instead of emptying it would be noticed. The report is returned, and the outcome
    // therefore leaves through the reference parameter.
    const auto report_of = [](const std::string& table, const csv_options& options, result& outcome) {
        csv_report report;
        report.records = 99;
        report.warnings.resize(2);
        std::istringstream input(table);
        std::ostringstream output;
        outcome = convert_csv(input, output, options, csv_lists{nullptr, &report});
        return report;
    };
    csv_options options;
    result outcome;
    std::string rows;
    // Gives 120 records of a running number, a 0 or 1 and a constant. The first column counts up
    // by one from 0, which is what a row index looks like, and the table is longer than the 100
    // records that the warning speaks of.
    for (int i = 0; i < 120; ++i) rows += std::to_string(i) + "," + std::to_string(i % 2) + ",7\n";
    // The header's first name is a quoted empty one, and a blank line follows it; neither adds to
    // the 120 records. The label is left at its default, the first column, so the index itself
    // serves as the label.
    csv_report report = report_of("\"\",y,x\n\n" + rows, options, outcome);
    EXPECT_EQ(outcome.error, error_code::none);
    EXPECT_EQ(report.records, 120u);
    ASSERT_EQ(report.warnings.size(), 1u);
    const csv_warning& index = report.warnings[0];
    EXPECT_EQ(index.code, warning_code::row_index);
    EXPECT_EQ(index.column, 1);
    // Stays at 100 although 120 records were read, which is why the message says "the first 100"
    // and not "all".
    EXPECT_EQ(index.count, 100);
    EXPECT_EQ(index.start, 0);
    EXPECT_TRUE(index.label);
    EXPECT_EQ(message(index), "column 1 has no name and counts 0, 1, 2, ... over the first 100 records: a row index, as pandas' to_csv() "
                              "writes it, is no label; give the label's column with --label=COL, and --skip=1");
    options.label = column::named("y");
    // The last line has two fields of three and ends the run. The 120 records before it are still
    // reported, but the index column, now a feature, draws no warning because the table was not
    // read to its end.
    report = report_of(",y,x\n" + rows + "1,2\n", options, outcome);
    EXPECT_EQ(outcome.error, error_code::field_count);
    EXPECT_EQ(report.records, 120u);
    EXPECT_TRUE(report.warnings.empty());
    // The same table without the faulty line, run to its end: the column still counts up, but it
    // is neither label nor feature any more, so there is nothing to warn of.
    options.skip = {column::number(1)};
    report = report_of(",y,x\n" + rows, options, outcome);
    EXPECT_TRUE(report.warnings.empty()) << "a row index left out";

    // Built by hand to reach the other wording: a start of 1 selects R's write.csv() where 0
    // selects pandas, 40 records read as "all 40", and with label left false the text speaks of a
    // feature. The column is not set either, and its default prints as column 1.
    csv_warning warning;
    warning.code = warning_code::row_index;
    warning.count = 40;
    warning.start = 1;
    EXPECT_EQ(message(warning), "column 1 has no name and counts 1, 2, 3, ... over all 40 records: a row index, as R's write.csv() writes it, "
                                "is no feature (on sorted data it gives the label away); to leave it out, use --skip=1");
    // A warning back at its defaults has no code to describe, so its message is empty, like that
    // of a default result.
    warning = {};
    EXPECT_EQ(message(warning), "");
}

// A stream buffer that fails: reading throws (the stream sets badbit), and
// writing takes nothing.
struct failing_buffer : std::streambuf {
    // The buffer sets up no read area, so the first attempt to read a character ends up here.
    int_type underflow() override { throw std::ios_base::failure("the disk is gone"); }
    // There is no write area either, so every character written arrives here, and eof is how a
    // stream buffer says that it could not take one.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

// Both conversions tell a stream that fails in the same terms.
TEST(CsvLibrary, StreamFailuresAreResultsOfBothConversions)
{
    // Which side fails, with the outcome that both conversions have to agree on.
    struct stream_case {
        const char* what;
        bool input_fails;
        bool output_fails;
        error_code error;
        const char* message;
    };
    const stream_case cases[] = {
        {"both work", false, false, error_code::none, ""},
        {"the input fails", true, false, error_code::read_failed, "cannot read"},
        {"the output fails", false, true, error_code::write_failed, "cannot write"},
    };
    for (const stream_case& c : cases) {
        // Runs each case once for convert_rows and once for convert_csv.
        for (const bool table : {false, true}) {
            // The buffers are declared before the streams that use them, since a plain istream or
            // ostream merely points to its buffer and does not own it.
            failing_buffer failing;
            // The same numbers in the two input formats, so that one expected output serves both
            // conversions.
            std::istringstream text(table ? "1,2\n3,4\n" : "1 2\n3 4\n");
            // The cast gives both branches of the conditional one type; a failing_buffer pointer
            // and a stringbuf pointer have no common type otherwise.
            std::istream input(c.input_fails ? static_cast<std::streambuf*>(&failing) : text.rdbuf());
            std::ostringstream written;
            std::ostream output(c.output_fails ? static_cast<std::streambuf*>(&failing) : written.rdbuf());
            const result outcome = table ? convert_csv(input, output, csv_options{}) : convert_rows(input, output);
            EXPECT_EQ(outcome.error, c.error) << c.what << (table ? ", the table" : ", the rows");
            EXPECT_EQ(message(outcome), c.message) << c.what;
            // The state of the input stream after the call is part of the promise: badbit stays
            // visible to the caller after a read failure, and a failing output does not set it on
            // the input.
            EXPECT_EQ(input.bad(), c.input_fails) << c.what;
            if (c.error == error_code::none) {
                EXPECT_EQ(written.str(), "1 1:2\n3 1:4\n") << c.what;
            }
        }
    }
}

// What write_class_names writes, read_class_names reads back name for name,
// whatever the names hold; and a file written by hand reads as documented.
TEST(CsvLibrary, TheClassFileReadsBackWhatItHolds)
{
    // Each name but the plain ones holds something that reading a line as it stands could lose or
    // change: outer blanks, nothing at all, quotes, a carriage return within or at the end, a byte
    // order mark. That last literal is split because the b of "bom" is a hexadecimal digit and
    // would join the escape.
    const std::vector<std::string> names = {"setosa", " lead", "trail\t", "", "a \"quoted\" name", "\"", "cr\rinside", "cr at the end\r",
                                            "\xEF\xBB\xBF" "bom", "x,y", "  ", "#", "tab\tinside"};
    std::ostringstream file;
    write_class_names(file, names);
    std::istringstream back(file.str());
    // Reading appends: an entry already in the list has to stay in front, so the names read begin
    // at index 1.
    std::vector<std::string> read = {"kept"};
    EXPECT_TRUE(read_class_names(back, read));
    ASSERT_EQ(read.size(), names.size() + 1);
    EXPECT_EQ(read[0], "kept");
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read[i + 1], names[i]) << i;

    // A byte order mark at the start and a CR at a line's end are dropped, blanks around a bare
    // name are trimmed, and empty or blank lines give no name. A name quoted as a whole loses its
    // quotes, with doubled ones read as one; a quote that is not closed, or that stands inside a
    // name, is kept as written.
    std::istringstream by_hand("\xEF\xBB\xBF" "a\r\n  b  \n\n \t\n\"c \"\"d\"\"\"\n\"open\nx\"y\"z\n");
    std::vector<std::string> hand;
    EXPECT_TRUE(read_class_names(by_hand, hand));
    EXPECT_EQ(hand, (std::vector<std::string>{"a", "b", "c \"d\"", "\"open", "x\"y\"z"}));

    // The exception thrown by the buffer must not reach the caller; the failure shows as a false
    // return.
    failing_buffer failing;
    std::istream broken(&failing);
    std::vector<std::string> none;
    EXPECT_FALSE(read_class_names(broken, none));
}

// Class names come in and go out through the argument: the names given
// keep their numbers, new ones follow in order, and a line that fails adds
// none.
TEST(CsvLibrary, ClassesAreTheCallersList)
{
    // A name's place in the list is its number, so b is 0 from the start. New names are added as
    // they are met: a becomes 1 and c becomes 2, and the label column reads 1, 0, 2, 1.
    std::vector<std::string> classes = {"b"};
    csv_options options;
    options.label = column::named("kind");
    std::string output;
    EXPECT_EQ(convert("x,kind\n1,a\n2,b\n3,c\n4,a\n", options, output, &classes).error, error_code::none);
    EXPECT_EQ(output, "1 1:1\n0 1:2\n2 1:3\n1 1:4\n");
    EXPECT_EQ(classes, (std::vector<std::string>{"b", "a", "c"}));
    // The second table goes on with the same list: d is new and gets 3. On the next line the
    // feature "big" is not a number, so e is not added, while d stays because its line was
    // written.
    EXPECT_EQ(convert("x,kind\n1,d\nbig,e\n", options, output, &classes).error, error_code::not_a_number);
    EXPECT_EQ(output, "3 1:1\n");
    EXPECT_EQ(classes, (std::vector<std::string>{"b", "a", "c", "d"}));
    // The same kind of label without a list: there is nowhere to keep the names, so the text is an
    // error.
    EXPECT_EQ(convert("x,kind\n1,a\n", options, output).error, error_code::text_label);
}

// What write_feature_map writes, read_feature_map reads back feature for
// feature, whatever the names hold, from the index base on; a hand-made
// file reads as documented, and a line it cannot take names its line.
TEST(CsvLibrary, TheFeatureMapReadsBackWhatItHolds)
{
    // The names hold the characters that the file's format uses itself: tab, backslash, CR and
    // line feed, with an empty name and a leading blank besides. The last one holds a backslash
    // followed by the letter t, which must not come back as a tab.
    const std::vector<feature> features = {{"age", feature_type::integer}, {"tab\tand\\back", feature_type::number}, {"", feature_type::number},
                                           {"c=cr\r lf\n", feature_type::indicator}, {" c=\\t", feature_type::indicator}};
    // The same base goes to writer and reader, since the indices in the file start from it.
    for (const int base : {0, 1}) {
        std::ostringstream file;
        write_feature_map(file, base, features);
        std::istringstream back(file.str());
        std::vector<feature> read;
        EXPECT_EQ(read_feature_map(back, base, read).error, error_code::none) << file.str();
        ASSERT_EQ(read.size(), features.size());
        for (std::size_t i = 0; i < features.size(); ++i) {
            EXPECT_EQ(read[i].name, features[i].name) << i;
            EXPECT_EQ(read[i].type, features[i].type) << i;
        }
    }
    // The byte order mark, blanks around the fields, a CR and blank lines are all passed over, so
    // two features remain, numbered 1 and 2 as the base 1 asks. The backslash before b stays as it
    // is: written by hand, it forms no escape that the reader knows.
    std::istringstream by_hand("\xEF\xBB\xBF 1\ta\\b\tq\t\r\n\n \t\r\n2\tc=x\ti\n");
    std::vector<feature> hand;
    EXPECT_EQ(read_feature_map(by_hand, 1, hand).error, error_code::none);
    ASSERT_EQ(hand.size(), 2U);
    EXPECT_EQ(hand[0].name, "a\\b");
    EXPECT_EQ(hand[1].type, feature_type::indicator);
    std::istringstream skipped("1\ta\tq\n\n3\tb\tq\n");
    std::vector<feature> some;
    const result failure = read_feature_map(skipped, 1, some);
    EXPECT_EQ(failure.error, error_code::feature_map_line);
    EXPECT_EQ(failure.line, 3U);
    EXPECT_EQ(failure.text, "3\tb\tq");
    EXPECT_EQ(message(failure), "\"3\tb\tq\" is no feature line \"2<TAB>NAME<TAB>TYPE\" (TYPE q, int or i)");
}

// The feature map comes in and goes out through csv_lists: a map given
// numbers the test table's categories as the training table's, the
// failures name what differs, and a conversion that fails leaves the map
// as it was.
TEST(CsvLibrary, TheFeatureMapIsTheCallersList)
{
    csv_options options;
    // Makes a feature of each text in the column instead of refusing it. The option stays set for
    // every run of this test.
    options.categorical = {column::named("colour")};
    // Converts with the feature map alone in csv_lists, its other two pointers null. The map is
    // taken by reference and passed on, so what one run leaves in it is what the next run starts
    // from.
    const auto run = [&](const std::string& table, std::vector<feature>& features, std::string& output) {
        std::istringstream input(table);
        std::ostringstream out;
        const result outcome = convert_csv(input, out, options, csv_lists{nullptr, nullptr, &features});
        output = out.str();
        return outcome;
    };
    std::vector<feature> features;
    std::string output;
    // The map starts empty and is filled from this table. Columns of numbers come first, although
    // colour stands before n: n is feature 1, then red is 2 and blue 3, in the order they are met.
    // So "1,red,2" becomes "1 1:2 2:1".
    EXPECT_EQ(run("y,colour,n\n1,red,2\n0,blue,3\n", features, output).error, error_code::none);
    EXPECT_EQ(output, "1 1:2 2:1\n0 1:3 3:1\n");
    ASSERT_EQ(features.size(), 3U);
    EXPECT_EQ(features[0].name, "n");
    EXPECT_EQ(features[0].type, feature_type::integer);
    EXPECT_EQ(features[2].name, "colour=blue");

    options.unknown = unknown_category::error;
    // A copy from before the failing run, to compare the map's size with.
    const std::vector<feature> trained = features;
    result unknown = run("y,colour,n\n1,blue,2.5\n0,green,3\n", features, output);
    EXPECT_EQ(unknown.error, error_code::unknown_category);
    EXPECT_EQ(unknown.line, 3U);
    EXPECT_EQ(unknown.column, 2);
    EXPECT_EQ(unknown.column_name, "colour");
    EXPECT_EQ(unknown.text, "green");
    EXPECT_EQ(output, "1 1:2.5 3:1\n");
    EXPECT_EQ(features.size(), trained.size());
    EXPECT_EQ(features[0].type, feature_type::integer) << "a failed conversion changes no type";

    // Now the unknown green is dropped: its record is written with no colour feature at all, and
    // no entry is added to the map. As this run succeeds, the 3.5 does change the type of n to
    // number.
    options.unknown = unknown_category::drop;
    EXPECT_EQ(run("y,colour,n\n0,green,3.5\n", features, output).error, error_code::none);
    EXPECT_EQ(output, "0 1:3.5\n");
    EXPECT_EQ(features.size(), trained.size());
    EXPECT_EQ(features[0].type, feature_type::number);

    // The header has m where the map has n. The features are compared before any record is
    // written, so the output is empty; count holds the number of the feature that differs, from 1.
    const result differs = run("y,colour,m\n1,red,2\n", features, output);
    EXPECT_EQ(differs.error, error_code::feature_differs);
    EXPECT_EQ(differs.count, 1);
    EXPECT_EQ(message(differs), "feature 1 is \"n\" in the map, \"m\" in the table");
    EXPECT_EQ(output, "");
}

// Every precision it takes fits the room; one past them does not, and is
// told rather than written past the room.
TEST(CsvLibrary, WriteDoubleTellsATextThatDoesNotFit)
{
    // Exactly the room that the library says a number needs, with nothing to spare.
    char room[max_number_chars];
    for (int precision = 1; precision <= 17; ++precision) {
        // Minus the smallest normal double: a sign, up to 17 digits with a point, and an exponent
        // of three digits with its own sign, so a long text for any precision. The return value is
        // the end of what was written, or null where it does not fit.
        const char* end = write_double(-2.2250738585072014e-308, precision, room);
        ASSERT_NE(end, nullptr) << precision;
        EXPECT_LE(end - room, static_cast<std::ptrdiff_t>(max_number_chars));
    }
#if defined(SPARSIFY_DEVELOPMENT_CHECKS) || !defined(NDEBUG)
    // There a precision beyond 17 breaks write_double's contract, checked.
    EXPECT_DEATH(write_double(-2.2250738585072014e-308, 40, room), "precision <= 17");
#else
    // Where those checks are compiled out, the call has to report the lack of room through its
    // return value.
    EXPECT_EQ(write_double(-2.2250738585072014e-308, 40, room), nullptr);
#endif
}

// An allocation failure ends the conversion by its exception, the one way
// out that bypasses the outcome: both streams still get their exception
// masks back, whichever allocation it is.
TEST(CsvLibrary, AnAllocationFailureLeavesTheStreamsMasksAsTheyWere)
{
    std::vector<std::string> classes;
    // A label column of text makes the conversion extend the class list, so allocations for names
    // are among those that can fail.
    csv_options options;
    options.label = column::named("species");
    std::string table = "size,species\n";
    // Two thousand records share 37 names, class0 to class36, so most lines meet a name that is
    // already known.
    for (int i = 0; i < 2000; ++i) table += std::to_string(i) + ",class" + std::to_string(i % 37) + "\n";
    // The two masks differ, so giving one stream the mask of the other, or a common default, would
    // show.
    const std::ios::iostate input_mask = std::ios::badbit;
    const std::ios::iostate output_mask = std::ios::badbit | std::ios::failbit;
    bool finished = false;
    int escaped = 0;
    // Each round runs the whole conversion again and fails one allocation later than the round
    // before: the first, the second and so on, until a run needs fewer allocations than the
    // counter allows.
    for (long failing = 0; !finished; ++failing) {
        ASSERT_LT(failing, 100000) << "the conversion never ends";
        // A run that ended early may have left names behind, and the next has to start from an
        // empty list to go through the same allocations.
        classes.clear();
        std::istringstream input(table);
        std::ostringstream output;
        input.exceptions(input_mask);
        output.exceptions(output_mask);
        // Armed only now, after the streams are built, so that the allocations counted begin with
        // those of the conversion itself.
        allocations_until_failure = failing;
        try {
            const result outcome = convert_csv(input, output, options, &classes);
            // Where the picked allocation never came, the run is whole; a
            // stream's own allocation fails into its state, and the outcome.
            finished = allocations_until_failure != -1;
            // Disarmed before any check runs, since the framework allocates too and would
            // otherwise use up what is left of the count.
            allocations_until_failure = -1;
            if (finished) {
                EXPECT_EQ(outcome.error, error_code::none);
            }
        } catch (const std::bad_alloc&) {
            allocations_until_failure = -1;
            ++escaped;
        }
        // Checked in every round, whether the run finished, returned an outcome or threw.
        EXPECT_EQ(input.exceptions(), input_mask) << "allocation " << failing;
        EXPECT_EQ(output.exceptions(), output_mask) << "allocation " << failing;
    }
    // The list is the one left by the last round, the run in which nothing failed, so it holds
    // every name once.
    EXPECT_EQ(classes.size(), 37U);
    // The class names, the block and the output buffer at least.
    EXPECT_GE(escaped, 3);
}

}  // namespace
}  // namespace sparsify
