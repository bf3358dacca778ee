#pragma once

// What sparsify-csv must make of a table, read plainly from its documented
// rules (docs/sparsify-csv.md): the whole input in memory, a line at a time,
// a field at a time, numbers read by strtod and written by %.*g. It shares
// no code with the library, so that the fuzzer and the tests can hold every
// number path to it. Slow on purpose: nothing here is clever.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace csv_reference {

enum class header_rule { detect, present, absent };

struct options {
    char delimiter = 0;  // ',', ';', '|', '\t', ' ' for runs of blanks, 0 to detect
    header_rule header = header_rule::detect;
    std::string label = "first";    // "first", "last", a number from 1, or a name ("name:TEXT" for any)
    std::vector<std::string> skip;  // numbers, ranges "3-5", names ("name:TEXT" or "\"TEXT\"" for any)
    char point = '.';               // or ','
    bool keep_zeros = false;
    int index_base = 1;  // the first feature's index: 1 or 0
    std::string qid;     // as label; empty: none
    std::string weight;  // as label; empty: none
    std::vector<std::string> categorical;  // as skip
    // A feature map is asked for; the one read (name and type: "q", "int"
    // or "i"), in the order of the numbers; what becomes of a category it
    // lacks: "add", "drop" or "error".
    bool features = false;
    std::vector<std::pair<std::string, std::string>> known_features;
    std::string unknown = "add";
    int precision = 6;  // 1 to 17; 0 writes each number's own text
    bool classes = false;
    std::vector<std::string> known_classes;  // the class file's names, in order
    char comment = 0;                         // lines whose first non-blank character it is are left out; 0: none
    std::uint64_t skip_lines = 0;             // lines left out before the table (after a "sep=" line 1)
    bool drop_missing_labels = false;        // --missing-label=drop: such a line, its fields checked, is left out
};

enum class fault {
    none,
    unknown_column,    // text: the option's word, or the name it gives; count: the first line's fields
    ambiguous_column,  // text: the option's word
    label_skipped,     // text: the --skip word
    field_count,       // count fields where the first line has expected
    open_quote,        // text: from the opening quote to the line's end
    text_after_quote,  // text: from the field's start to the end of the fault's line
    not_a_number,      // text: the field, unquoted
    too_large,         // text: the field as written
    text_label,        // text: the label, unquoted
    missing_label,
    role_clash,        // text: the --qid/--weight/--skip/--categorical word, role: what it says
    missing_qid,
    bad_qid,           // text: the field, unquoted
    qid_apart,         // text: the query id's digits; count: its last record's line
    missing_weight,
    bad_weight,        // text: the field, unquoted
    not_utf8,          // text: the encoding, as iconv names it
    delimiter_absent,  // the first line holds no `delimiter` but `count` of `found`; decimal_option: the delimiter was detected under --decimal=,
    unknown_category,  // text: the field, unquoted
    feature_differs,       // count: the feature's number; text: the map's name, column_name: the table's
    feature_not_in_map,    // count, column_name; expected: the map's features
    feature_not_in_table,  // count, text; expected: the table's numeric features
};

struct text_column {
    std::int64_t column = 0;  // from 1
    std::string name;
    bool name_repeated = false;
};

struct failure {
    fault kind = fault::none;
    std::uint64_t line = 0;    // from 1, blank lines included
    std::int64_t column = 0;   // from 1; 0 for the line as a whole
    std::string column_name;   // the header's name for the column, where there is a header
    std::string text;
    std::int64_t count = 0;
    std::int64_t expected = 0;
    bool decimal_comma = false;  // the text would be a number with ',' for its point
    bool thousands = false;      // the text is a number with thousands separators (then not decimal_comma)
    std::vector<text_column> text_columns;  // not_a_number: this column and the later ones of its line holding text
    bool name_repeated = false;  // the header gives column_name to another column too
    bool label_option = false;   // unknown_column, ambiguous_column: the word was --label's, not --skip's
    std::string option;          // role_clash, and unknown_column or ambiguous_column of --qid/--weight/--categorical: "--qid" ...
    std::string role;            // role_clash: the message after the word
    bool comment_line = false;   // a line's failure without a comment character: '#' starts the line, or the table's first
    bool row_names = false;      // a line's failure in R's layout: column counts after the row name (0: it), count and expected count it
    bool unnamed_label = false;  // missing_label: the header has no name for the label's column; expected: the table's columns
    char delimiter = 0;
    char found = 0;
    bool decimal_option = false;
    std::string word;            // unknown_column, ambiguous_column, label_skipped: the option's word as given
    // unknown_column: the header's names (none without a header), whether
    // the column was given by name, and the header's name that differs from
    // it only in letter case or by one pair of quotes around it.
    std::vector<std::string> names;
    bool named = false;
    std::string near_name;
};

// What a run that converts the whole table warns of.
enum class warning_kind { row_index, no_features, class_per_record, numbered_header, boolean_class };

struct warning {
    warning_kind kind;
    std::int64_t count = 0;  // the records counted (row_index: at most 100); numbered_header: the header's fields; boolean_class: its number
    std::int64_t start = 0;  // row_index: 0 or 1
    bool label = false;      // row_index: column 1 is the label
    std::uint64_t line = 0;  // numbered_header: the header's
    std::string text = {};   // boolean_class: the class's name
};

struct result {
    std::string output;  // the lines before the failing one
    failure first;
    std::vector<std::string> classes;  // known_classes, then the names of the lines converted
    std::vector<warning> warnings;     // none after a failure
    std::uint64_t dropped = 0;         // lines left out for a missing label
    std::vector<std::pair<std::string, std::string>> features;  // the map of the output's features, as known_features
};

result convert(std::string_view table, const options& chosen);

// The grammar of a number with `point` for its point.
bool is_number(std::string_view text, char point);
bool is_missing(std::string_view text);

}  // namespace csv_reference
