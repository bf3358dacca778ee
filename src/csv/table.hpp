#pragma once

// The table reader's view of a table: what the first line and the options
// set (the delimiter, the field count, each field's place in the output),
// and the conversion of one line by the rules (table_lines.cpp). The batch
// reading (table_batches.cpp) takes the common lines faster and hands every
// other line to `write_table_line`.

#include <sparsify/csv_conversion.hpp>

#include "csv/convert_on_path.hpp"
#include "csv/fields.hpp"
#include "paths/number_paths.hpp"
#include "io/output_buffer.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sparsify {

// A field's place in the output line: a feature's index as written (from
// the index base on, 0 included), or below 0 what else it is. One sign test
// tells a feature from the rest in the batches' loop.
inline constexpr std::int64_t skipped_field = -1;
inline constexpr std::int64_t label_field = -2;
inline constexpr std::int64_t qid_field = -3;
inline constexpr std::int64_t weight_field = -4;
inline constexpr std::int64_t categorical_field = -5;

// What the options and the first line fix: how a line splits into fields,
// and each field's place in the output.
struct table_schema {
    char delimiter = 0;
    char point = '.';
    int precision = 6;
    bool keep_zeros = false;
    std::int64_t index_base = 1;        // the first feature's index: 1 or 0
    std::int64_t field_count = 0;       // the first line's
    std::int64_t label = 0;             // the label's field, counted from 0
    std::int64_t qid = -1;              // the query id's field, or -1
    std::int64_t weight = -1;           // the weight's field, or -1
    // Reading a line's fields in order writes them in the output's order:
    // the label first, then the weight and the query id, before any feature.
    bool in_reading_order = true;
    bool numbered = false;              // no field is left out: the features' columns follow one another
    std::vector<std::int64_t> columns;  // for each field, as above, where some are left out
    std::vector<std::string> names;     // the header's, or none
    bool drop_missing_labels = false;   // missing_label::drop
    // The categorical columns' fields, in reading order, and the index of
    // the first category: the numeric features' come before it.
    std::vector<std::int64_t> categorical;
    std::int64_t first_category = 1;
    // A feature map was given: what becomes of a category it lacks.
    bool known_map = false;
    unknown_category unknown = unknown_category::add;
    // A feature map is asked for: whether each numeric column's values are
    // all whole numbers is noted (table_state::integral).
    bool track_integers = false;
    // Categorical columns or track_integers: the batches' lines have more
    // to do after their features.
    bool after_features = false;
    // R's write.table layout: the header has one name fewer than the data
    // lines, whose field 0 is a row name, left out. `names` then starts
    // with an empty one for it, and a message's column k is field k.
    bool row_names = false;
};

// What changes as the table is read.
struct table_state {
    std::vector<std::string>* classes = nullptr;
    csv_report* report = nullptr;  // never null: the caller's, or the reader's own
    std::unordered_map<std::string, std::int64_t> class_numbers;  // by class_key()
    // Each category, by its field and text (category_key), in the order of
    // its number from schema.first_category on; and its number by its key.
    std::vector<std::string> categories;
    std::unordered_map<std::string, std::int64_t> category_numbers;
    std::string category_key;  // the key being looked up, kept for its room
    // The categories of the line being written, for its end, where they
    // follow the numeric features in the order of their numbers.
    std::vector<std::int64_t> line_categories;
    std::vector<feature>* features = nullptr;  // the caller's feature map, or none
    // For each field under schema.track_integers: a numeric column whose
    // values so far were all whole numbers.
    std::vector<char> integral;
    // The query whose records are being read (its digits), the line of its
    // last record, and each query ended before it with its last record's
    // line: a query that comes again is apart from its records.
    bool in_query = false;
    std::string query;
    std::uint64_t query_line = 0;
    std::unordered_map<std::string, std::uint64_t> ended_queries;
    // The number of the line being read, or of the last one read between
    // lines: the one count of lines, which a failure reports.
    std::uint64_t line = 0;
    std::vector<char> view;  // the batch reading's view of a block (field_scan.hpp)
    // For the report (table_report.hpp): the output lines written, and
    // whether one of them has a feature.
    std::uint64_t records = 0;
    bool featured = false;
    // The fields of a header taken for one because it numbers the columns
    // from 1, which the report warns of; 0: none.
    std::int64_t numbered_header = 0;
    std::uint64_t numbered_header_line = 0;
    // Whether column 1, nameless, counts the records so far: a row index.
    struct {
        bool active = false;    // still being checked
        bool counts = false;    // every record checked so far counts
        bool pending = false;   // the line read in pieces has not shown its first field yet
        std::int64_t start = 0;
        std::int64_t checked = 0;
    } row_index;
    // Under drop_missing_labels: the line being read has a missing label,
    // so that it gives no output once its fields are checked; false again
    // once it is left out.
    bool label_missing = false;
    // Whether the lines being converted are the input's last, and where a
    // record starts that goes on past them, held for the lines after.
    bool input_ends = false;
    const char* held = nullptr;
    // How far the held record, the first of the lines handed on next, was
    // searched for its end; and where those lines start.
    record_scan held_scan;
    const char* lines_start = nullptr;
};

struct table {
    table_schema schema;
    table_state state;
};

// Field `field`'s place in the output line (label_field, skipped_field, or
// its feature's number).
inline std::int64_t column_of(const table_schema& schema, std::int64_t field)
{
    if (!schema.numbered) return schema.columns[static_cast<std::size_t>(field)];
    return field == schema.label ? label_field : field + (field < schema.label) + schema.index_base - 1;
}

// The delimiter a table's first line shows (delimiter::detect()).
char detect_delimiter(std::string_view line, char point);

// The options' values that the conversion does not take, as the failure
// that names the first of them.
result check_options(const csv_options& options);

// Sets up `t` from the options and the first line; `header` tells whether
// that line is a header. `t.state.classes` is the caller's. Fails on a line
// the rules cannot split and on columns the line lacks. `sep_line`: the
// delimiter of `options` is the one Excel's "sep=" line names.
result set_up_table(std::string_view first_line, const csv_options& options, table& t, bool& header, bool sep_line = false);

// The number of fields of `line` read with the table's delimiter, or -1
// where the rules cannot split it (its failure is the line's own).
std::int64_t count_fields(std::string_view line, const table_schema& schema);

// Takes the layout of R's write.table for a table set up from its header:
// each line's first field a row name, left out, the columns after it as
// the header names and numbers them.
void take_row_names(table& t);

// Takes back the class names added after the first `count`: a line that
// fails adds none.
void take_back_classes(table& t, std::size_t count);

// Takes back the categories added after the first `count`, as the classes.
void take_back_categories(table& t, std::size_t count);

// The failure of field number `index` that the rules could not split
// (`field.status`), at `p` in the line text that ends at `end`.
result split_failure(const field_split& field, std::int64_t index, const char* p, const char* end, const table& t);

// Checks a whole record (no '\n' but inside quotes, no '\r' before its
// end, not blank) by the rules, field by field in reading order, without
// writing it: its first fault, the quotes, the count of fields and each
// value's. A missing label under drop_missing_labels is no fault: it sets
// `t.state.label_missing`.
result check_line(std::string_view line, table& t);

// Writes the output line of the data record `line` (no '\n' but inside
// quotes, no '\r' before its end, not blank), its line break included, or
// fails on the first fault in reading order, writing a part.
result write_table_line(std::string_view line, table& t, char*& text, output_buffer& out);

// Write field number `index` of a line (counted from 0) as the label, or as
// feature number `column` (nothing where it is missing, or a zero left
// out); fail on what it cannot be. Without `out`, they only check it.
result write_label(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out);
result write_feature(const field_split& field, std::int64_t index, std::int64_t column, table& t, char*& text, output_buffer* out);
// Write field `index` as the weight (":W" after the label) or the query id
// (" qid:N"); written, a query id starts its query or goes on with it.
result write_weight(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out);
result write_qid(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer* out);

// Takes field number `index` as a category of its column for the line's
// end (nothing where it is missing), numbering it where it is new; without
// `out`, it only checks it; false where the line fails on it, with the
// failure in `failure` (left as it is otherwise: a result is no small thing
// to make for every field). `write_categories` writes the line's, in the
// order of their numbers, and starts the next line's.
bool take_category(const field_split& field, std::int64_t index, table& t, output_buffer* out, result& failure);
void write_categories(table& t, char*& text, output_buffer& out);

// Notes whether field `index`, a number of a numeric column, is a whole
// number (schema.track_integers).
void note_integral(const field_split& field, std::int64_t index, table& t);

// Sets up the categories of the feature map (state.features) and checks
// the table's numeric columns against it; and, once the table converted,
// makes it the map of the output's features.
result set_up_feature_map(table& t);
void finish_feature_map(table& t);

// The name of field `field`'s column: the header's, or its number.
std::string column_label(const table_schema& schema, std::int64_t field);

// Where a line read in pieces stands: a line longer than a block, whose
// label is its first field, is converted as it streams.
struct line_piece {
    std::int64_t field = 0;  // the number of fields read so far
    bool tab_before_label = false;  // under the tab delimiter, among the blanks that start the line
    // The blanks that start the line, where earlier pieces held them: not
    // carried, but a fault of the first field quotes them.
    std::string leading_blanks;
};

// Converts the fields that [p, end) holds whole, from field `piece.field`
// of its line on, in reading order, and sets `rest` to where the text it
// leaves starts (an unfinished field, to be handed again with more after
// it). With `line_ends` the text is the rest of the line (no '\n', no '\r'
// before it), which it finishes with its line break, or leaves unwritten
// when it was blank. The fields must be in the output's order
// (schema.in_reading_order). Without `out`, it
// only checks the fields.
result write_table_piece(const char* p, const char* end, bool line_ends, line_piece& piece, table& t, char*& text, output_buffer* out,
                         const char*& rest);

// The advice that a failing line which starts with '#' adds to its message
// (result::comment_line), or nothing.
std::string comment_advice(const result& failure);

// The most a field of `size` bytes adds to an output line.
constexpr std::size_t max_entry_chars(std::size_t size) { return 64 + size; }

}  // namespace sparsify
