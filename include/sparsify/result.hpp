#pragma once

// How a conversion ends: the first failure, where in the input it lies and
// what is at fault, or none. Both conversions report in this one type (the
// row conversion through convert_rows), and `message` words any failure as
// the programs print it.

#include "export.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sparsify {

enum class error_code {
    none,
    // The streams:
    read_failed,
    write_failed,
    // The options (`option` tells which; `skip_entry` which entry of skip):
    invalid_option,    // a value the conversion does not take
    unknown_column,    // a number past the first line's `count` fields, a range that is no range of them, or a name the header lacks
    ambiguous_column,  // a name the header holds twice
    label_skipped,     // skip holds the label's column
    qid_is_label,      // qid names the label's column
    weight_is_label,   // weight names the label's column
    weight_is_qid,     // weight names qid's column
    qid_skipped,       // skip holds qid's column
    weight_skipped,    // skip holds weight's column
    label_categorical,   // categorical holds the label's column
    qid_categorical,     // categorical holds qid's column
    weight_categorical,  // categorical holds weight's column
    categorical_skipped, // categorical holds a column that skip holds
    // The feature map against the table, before a line is written:
    feature_differs,       // feature number `count` is `text` in the map, `column_name` in the table
    feature_not_in_map,    // feature number `count`, `column_name` in the table, past the map's `expected` features
    feature_not_in_table,  // feature number `count`, `text` in the map, past the table's `expected` numeric features
    feature_map_line,      // the map's line `line`, `text`, is no feature of the next number
    // The table's lines:
    field_count,       // `count` fields where the first line has `expected`
    open_quote,        // a quote still open at the end of the line
    text_after_quote,  // `text`: the field, quotes and all
    not_a_number,      // `text` in a feature column
    too_large,         // `text` lies beyond the range of a double
    text_label,        // `text` as the label, without class names
    missing_label,
    missing_qid,
    bad_qid,           // `text`: no digits alone
    qid_apart,         // `text`: the query id (its digits, leading zeros left out), which an earlier line ended on line `count`
    missing_weight,
    bad_weight,        // `text`: not a number, or one below zero
    unknown_category,  // `text`: a category the feature map lacks, under unknown_category::error
    // The table's encoding:
    not_utf8,          // `text`: the encoding its byte order mark or NUL bytes show, as iconv names it ("UTF-16LE")
    // The first line (`line`) and the delimiter (option delimiter: the one
    // given; option decimal: the one detected under a decimal comma, runs
    // of blanks):
    delimiter_absent,  // the line holds no `delimiter` outside quotes, but `count` of `found`, and is no number, so that each line would be one field
};

// A column of the table as a message names it.
struct named_column {
    std::int64_t column = 0;     // counted from 1
    std::string name;            // the header's name for it, where there is one
    bool name_repeated = false;  // the header gives `name` to another column too
};

// The member of csv_options that a failure of the options is about.
enum class option_name { none, delimiter, header, label, skip, decimal, precision, categorical, unknown, qid, weight, index_base, missing_label, comment, skip_lines };

struct result {
    error_code error = error_code::none;
    std::uint64_t line = 0;      // counted from 1, blank lines included; 0: none
    std::int64_t column = 0;     // counted from 1; 0: none
    std::string column_name;     // the header's name for it, where there is one
    std::string text;            // the field; for a column option, the column as the message shows it; invalid_option: the member's name
    std::int64_t count = 0;      // field_count: this line's fields; unknown_column: the first line's
    std::int64_t expected = 0;   // field_count: the first line's
    bool decimal_comma = false;  // not_a_number, text_label: the text reads as a number with ',' as its point
    bool thousands = false;      // not_a_number, text_label: the text looks like a number with thousands separators (decimal_comma is then false)
    bool name_repeated = false;  // the header gives `column_name` to another column too
    bool comment_line = false;   // a line's failure, without csv_options::comment: the line starts with '#' or the table's first does
    bool row_names = false;      // a line's failure in R's layout: `column` counts after the row names (0: the row name); field_count: `expected` counts them
    bool unnamed_label = false;  // missing_label: the header has no name for the label's column, of the table's `expected` columns
    option_name option = option_name::none;
    std::size_t skip_entry = 0;  // option skip: the entry at fault, counted from 0
    char delimiter = 0;          // delimiter_absent: the delimiter the first line lacks (' ': runs of blanks)
    char found = 0;              // delimiter_absent: the candidate (, tab ; |) it holds most often outside quotes
    bool comma_point = false;    // delimiter_absent: the decimal point is ','
    // not_a_number: every feature column of the line that holds text (not a
    // number, not missing), this one first, in their order; where it holds
    // more than this one, the message offers to leave them all out.
    std::vector<named_column> text_columns;
    // unknown_column: the header's names (none without a header), whether
    // the column was given by name (`text`), and the first of the header's
    // names that differs from it only in letter case (ASCII) or by a pair
    // of quotes (' or ") around either.
    std::vector<std::string> names;
    bool named = false;
    std::string near_name;
};

// What went wrong, in the words sparsify-csv prints after its name and,
// for a failure of a line, the input's name and the line number
// ("INPUT:LINE: "); for an option's, after the option as given
// ("--skip=WORD: "); for a stream's, after the stream's name. Its advice
// names sparsify-csv's options. Control bytes of the table's text show as
// escapes (\r, \xHH), so that the message cannot act on a terminal. Empty
// for error_code::none.
SPARSIFY_API std::string message(const result& failure);

}  // namespace sparsify
