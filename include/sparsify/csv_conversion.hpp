#pragma once

// Table conversion: a table as people keep it (CSV with a header line, the
// label in any column, missing values, text columns to leave out, class
// names) in, sparse rows "label 1:v1 2:v2 ..." out, one output line per data
// line. The rules, option by option, are the sparsify-csv manual's.
//
// Nothing is thrown for a table that cannot be converted: the first failure
// comes back, and the output then ends at the last whole line written.

#include "export.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sparsify {

enum class header_line { detect, present, absent };

struct csv_options {
    // ',', ';', '|', '\t', or ' ' for runs of spaces and tabs; 0 takes it
    // from the first line: the most frequent of , tab ; | outside quotes,
    // or runs of blanks when none of them occurs.
    char delimiter = 0;
    // `detect`: the first line is a header when one of its fields is
    // neither a number nor a missing value.
    header_line header = header_line::detect;
    // "first", "last", a column number counted from 1, or a header name.
    std::string label = "first";
    // Columns left out: numbers, ranges "3-5", or header names.
    std::vector<std::string> skip;
    char decimal = '.';  // or ',', with a delimiter other than ','
    bool keep_zeros = false;
    // Significant digits, 1 to 17; 0 writes each number's own text.
    int precision = 6;
    // Where set, every label is a class name, written as its number in this
    // list, which gains the names it lacks in order of first appearance.
    std::vector<std::string>* classes = nullptr;
};

enum class csv_error {
    none,
    // The options do not fit the table (`text` is the option's word):
    unknown_column,    // a number past the first line's `count` fields, or a name the header lacks
    ambiguous_column,  // a name the header holds twice
    label_skipped,
    read_failed,
    write_failed,
    field_count,       // `count` fields where the first line has `expected`
    open_quote,        // a quote still open at the end of the line
    text_after_quote,  // `text`: the field, quotes and all
    not_a_number,      // `text` in a feature column
    too_large,         // `text` lies beyond the range of a double
    text_label,        // `text` as the label, without class names
    missing_label,
    invalid_option,    // `text` names the member of csv_options whose value the conversion does not take
};

// The first failure, where in the input it lies, and the text at fault.
struct csv_outcome {
    csv_error error = csv_error::none;
    std::uint64_t line = 0;      // counted from 1, blank lines included; 0: none
    std::int64_t column = 0;     // counted from 1; 0: none
    std::string column_name;     // the header's name for it, where there is one
    std::string text;            // the field, or the option's word
    std::int64_t count = 0;      // field_count: this line's fields; unknown_column: the first line's
    std::int64_t expected = 0;   // field_count: the first line's
    bool decimal_comma = false;  // not_a_number, text_label: the text reads as a number with ',' as its point
    bool name_repeated = false;  // the header gives `column_name` to another column too
};

// Converts the table `input` to `output`. Output goes out in whole lines, as
// convert_stream hands it over; memory stays at a few blocks of 256 KiB,
// except for a line longer than a block whose label is not its first field
// (or the first line), which is held whole, and for the class names.
SPARSIFY_API csv_outcome convert_csv(std::istream& input, std::ostream& output, const csv_options& options);

}  // namespace sparsify
