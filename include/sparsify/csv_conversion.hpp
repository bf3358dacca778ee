#pragma once

// Table conversion: a table as people keep it (CSV with a header line, the
// label in any column, missing values, text columns to leave out, class
// names) in, sparse rows "label 1:v1 2:v2 ..." out, one output line per data
// line. The rules, option by option, are the sparsify-csv manual's.
//
// Nothing is thrown for a table that cannot be converted: the first failure
// comes back (result.hpp), and the output then ends at the last whole line
// written.

#include "export.hpp"
#include "result.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sparsify {

// A column of the table. A name is always a header name, even "first",
// "3" or "1-2".
struct column {
    enum class kind { first, last, number, name };
    kind type = kind::first;
    std::int64_t index = 0;  // kind::number: counted from 1
    std::string name;        // kind::name

    static column first() { return {}; }
    static column last() { return {kind::last, 0, {}}; }
    static column number(std::int64_t index) { return {kind::number, index, {}}; }
    static column named(std::string name) { return {kind::name, 0, std::move(name)}; }
};

// The numbered columns `first` to `last`, counted from 1, both included.
struct column_range {
    std::int64_t first = 1;
    std::int64_t last = 1;
};

// An entry of the columns left out.
using skipped_column = std::variant<column, column_range>;

// How many significant digits a number is written with: 1 to 17, or its
// own text as the table has it.
struct precision {
    enum class kind { digits, as_written };
    kind type = kind::digits;
    int count = 6;  // kind::digits

    static precision digits(int count) { return {kind::digits, count}; }
    static precision as_written() { return {kind::as_written, 0}; }
};

// What separates the fields.
struct delimiter {
    enum class kind { detect, blanks, character };
    // `detect` takes it from the first line: the most frequent of , tab ; |
    // outside quotes, or runs of blanks when none of them occurs.
    kind type = kind::detect;
    char symbol = 0;  // kind::character: ',', ';', '|' or '\t'

    static delimiter detect() { return {}; }
    // Runs of spaces and tabs.
    static delimiter blanks() { return {kind::blanks, 0}; }
    static delimiter character(char symbol) { return {kind::character, symbol}; }
};

enum class header_line { detect, present, absent };

enum class unknown_category { add, drop, error };
enum class missing_label { error, drop };

// What a conversion that succeeds may still have done wrong: the output is
// as the rules make it, and the warning says why it may not be what was
// meant.
enum class warning_code {
    none,
    row_index,             // column 1 has no name in the header and counts the first `count` records from `start` up: a row index
    no_features,           // none of the `count` records (1000 at least) has a feature: every value missing, or a zero left out
    class_per_record,      // with classes, each of the `count` records (100 at least) added a class of its own
    zeros_for_xgboost,     // zeros left out of a file for xgboost, which reads an absent entry as missing, not as zero
    numbered_header,       // line `line`, the numbers 1 to `count` in order, was read as a header of column numbers: it may be a record
    boolean_class,         // with classes, the class `text`, a boolean (True, false, ...), has the number `count`, other than its value
};

struct csv_options {
    sparsify::delimiter delimiter = sparsify::delimiter::detect();
    // `detect`: the first line is a header when one of its fields is
    // neither a number nor a missing value (with classes, the label's
    // field aside where the label is not a name), or when its fields are
    // the numbers 0, 1, ..., N-1 or 1, 2, ..., N in order, N >= 3 (a
    // warning tells of the second).
    header_line header = header_line::detect;
    sparsify::column label = sparsify::column::first();
    // Columns left out; a column that two entries name is left out once.
    std::vector<skipped_column> skip;
    char decimal = '.';  // or ',', with a delimiter other than ','
    bool keep_zeros = false;
    sparsify::precision precision = sparsify::precision::digits(6);

    // Columns whose texts are features of their own, one for each distinct
    // text, with the value 1 (one-hot), numbered after the numeric ones in
    // order of first appearance. The label's, the query id's, the weight's
    // and a skipped column cannot be among them.
    std::vector<skipped_column> categorical;
    // A category that the feature map given to the conversion lacks.
    unknown_category unknown = unknown_category::add;
    // The query id, written "qid:N" after the label, and the sample
    // weight, written "label:weight"; none by default.
    std::optional<column> qid;
    std::optional<column> weight;
    // The first feature's index: 1 or 0.
    int index_base = 1;
    sparsify::missing_label missing_label = sparsify::missing_label::error;
    // A line whose first non-blank character is this one is left out
    // wherever it stands; 0: none is.
    char comment = 0;
    // Lines left out before anything else is read (after a byte order mark
    // and Excel's "sep=" first line); still counted in the line numbers.
    std::uint64_t skip_lines = 0;
    // To come: a thread count.
};

// What a conversion tells besides its failure: how many records it wrote
// and left out, and the warnings, which leave the output as it is.
struct csv_warning {
    warning_code code = warning_code::none;
    std::uint64_t line = 0;     // counted from 1; 0: none
    std::int64_t column = 0;    // counted from 1; 0: none
    std::string column_name;
    std::int64_t count = 0;
    std::int64_t start = 0;  // row_index: the first record's number, 0 or 1
    bool label = false;      // row_index: the column is the label's
    std::string text;        // boolean_class: the class's name
};

// A conversion that fails fills `records` as far as it went, and adds no
// warning: they are found once the whole table is read.
struct csv_report {
    std::uint64_t records = 0;  // output lines written
    std::uint64_t dropped = 0;  // records left out, their label missing (missing_label::drop)
    std::vector<csv_warning> warnings;
};

// A feature of the output, as the feature map names it: a numeric column
// (`number`, or `integer` where every value it had was a whole number), or
// a category of a categorical column (`indicator`, named COLUMN=TEXT).
enum class feature_type { number, integer, indicator };

struct feature {
    std::string name;
    feature_type type = feature_type::number;
};

// What a conversion reads before the table and adds to as it reads it, each
// where the caller wants it.
struct csv_lists {
    // As convert_csv's `classes` below.
    std::vector<std::string>* classes = nullptr;
    csv_report* report = nullptr;
    // The feature map, in the order of the features' numbers from the index
    // base on. Where it holds features, the table's numeric columns must be
    // its first ones, by name and in order (or the conversion fails before
    // a line is written), its categories keep their numbers, and
    // options.unknown says what becomes of one it lacks. When the
    // conversion succeeds it holds every feature of the output: the
    // numeric ones (integer where they were and every value of the table is
    // a whole number), then the categories, the new ones last.
    std::vector<feature>* features = nullptr;
};

// Converts the table `input` to `output`. Output goes out in whole lines, as
// convert_stream hands it over; memory stays at a few blocks of 256 KiB,
// except for a line longer than a block whose label is not its first field
// (or the first line), which is held whole, for the rest of a line that
// fails on its quotes, which the failure's text holds, and for the class
// names and the categories' texts.
//
// With `classes`, every label is a class name, written as its number in
// that list counted from 0, and the list gains the names it lacks in order
// of first appearance (a line that fails adds none); without, every label
// is a number. Values of `options` that it does not take (a column number
// or range is checked against the table instead) fail as invalid_option,
// naming the member, before anything is read.
SPARSIFY_API result convert_csv(std::istream& input, std::ostream& output, const csv_options& options,
                                std::vector<std::string>* classes = nullptr);
SPARSIFY_API result convert_csv(std::istream& input, std::ostream& output, const csv_options& options, const csv_lists& lists);

// A warning in the words sparsify-csv prints after "warning: ".
SPARSIFY_API std::string message(const csv_warning& warning);

// The class file that sparsify-csv's --classes reads and writes: a name a
// line, in the order of their numbers. A line reads as a field of the
// table does (blanks around a name are not part of it, and quotes hold
// one whose ends are blank or that holds a quote or a CR); a blank line
// is no name. A byte order mark at the start and a CR before each LF are
// not part of the names. `read_class_names` adds the names it reads to
// `classes`; false where the input fails to read.
SPARSIFY_API bool read_class_names(std::istream& input, std::vector<std::string>& classes);
SPARSIFY_API void write_class_names(std::ostream& output, const std::vector<std::string>& classes);

// The feature map that sparsify-csv's --features reads and writes, as
// xgboost reads one with index_base 0: a feature a line,
// INDEX<TAB>NAME<TAB>TYPE, INDEX counted from `index_base`, TYPE q (a
// number), int (an integer) or i (an indicator). A TAB, CR, LF or backslash
// of a name is written \t, \r, \n, \\ and read back. Reading, a byte
// order mark at the start, a CR before the LF and blanks at either end of
// a line are not part of it, and a blank line is skipped; a line of another
// shape, or whose INDEX is not the next one, fails as feature_map_line with
// its `line` and `text`, and a failing input as read_failed. The features
// read are added to `features`.
SPARSIFY_API result read_feature_map(std::istream& input, int index_base, std::vector<feature>& features);
SPARSIFY_API void write_feature_map(std::ostream& output, int index_base, const std::vector<feature>& features);

}  // namespace sparsify
