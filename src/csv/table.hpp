#pragma once

// The table reader's view of a table: what the first line and the options
// set (the delimiter, the field count, each field's place in the output),
// and the conversion of one line by the rules (table_lines.cpp). The batch
// reading (table_batches.cpp) takes the common lines faster and hands every
// other line to `write_table_line`.

#include <sparsify/csv_conversion.hpp>

#include "csv/fields.hpp"
#include "paths/number_paths.hpp"
#include "rows/output_buffer.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sparsify {

// A field's place in the output line: the label, left out, or a feature's
// number (1 and up).
inline constexpr std::int64_t label_field = 0;
inline constexpr std::int64_t skipped_field = -1;

struct table {
    char delimiter = 0;
    char point = '.';
    int precision = 6;
    bool keep_zeros = false;
    std::int64_t label = 0;             // the label's field, counted from 0
    std::vector<std::int64_t> columns;  // for each field, as above; its size is the field count
    bool numbered = false;              // no field is left out: the features' columns follow one another
    std::vector<std::string> names;     // the header's, or none
    std::vector<std::string>* classes = nullptr;
    std::unordered_map<std::string, std::int64_t> class_numbers;
    std::uint64_t line = 0;             // the number of the line being read
    std::vector<field_split> fields;    // the fields of the line being read
    std::vector<char> view;             // the batch reading's view of a block (field_scan.hpp)
};

// The delimiter a table's first line shows (`delimiter` in csv_options).
char detect_delimiter(std::string_view line, char point);

// Sets up `t` from the options and the first line; `header` tells whether
// that line is a header. Fails on a line the rules cannot split and on
// columns the line lacks.
csv_outcome set_up_table(std::string_view first_line, const csv_options& options, table& t, bool& header);

// Splits a whole line (no '\n', no '\r' before it) into `t.fields`; fails
// on an open or misplaced quote, and on a count unlike the first line's.
csv_outcome split_line(std::string_view line, table& t);

// Writes the output line of the data line `line` (no '\n', no '\r' before
// it, not blank), its line break included, or fails, writing a part.
csv_outcome write_table_line(std::string_view line, table& t, char*& text, output_buffer& out);

// Write field number `index` of a line (counted from 0) as the label, or as
// feature number `column` (nothing where it is missing, or a zero left
// out); fail on what it cannot be.
csv_outcome write_label(const field_split& field, std::int64_t index, table& t, char*& text, output_buffer& out);
csv_outcome write_feature(const field_split& field, std::int64_t index, std::int64_t column, table& t, char*& text, output_buffer& out);

// The most `write_table_line` adds for a field of `size` bytes.
constexpr std::size_t max_entry_chars(std::size_t size) { return 64 + size; }

// convert_csv on a path of the caller's choice, which this processor must
// be able to run.
csv_outcome convert_csv(std::istream& input, std::ostream& output, const csv_options& options, const number_path& path);

}  // namespace sparsify
