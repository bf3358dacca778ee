#pragma once

// The whole lines of a block, converted in batches where they have the
// common shape (numbers between delimiters), each other line by the rules.

#include "csv/table.hpp"
#include "paths/field_scan.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sparsify {

// The fields of the lines of a run and their batches' results: lane i of
// batch b is field b * max_short_numbers + i. Kept from block to block.
struct field_list {
    std::vector<const char*> fields;  // in the view
    std::vector<short_numbers> numbers;
    std::vector<std::uint64_t> breaks;  // bit i: field i is a line's '\n'
    int count = 0;
    int per_run = 0;
    // The scan's marks of plain numbers, at `keep_text`: a bit per byte of
    // the view (field_scan.hpp).
    std::vector<std::uint64_t> plain;
    std::vector<std::uint64_t> zero;
    plain_marks marks{};
    // A line whose output may need more room than the output buffer has is
    // written here first, whole, and copied once it is sound, so that a
    // failure leaves none of it in the output; grown to the widest such
    // line, and never touched for the others.
    std::unique_ptr<char[]> wide_text;
    std::size_t wide_size = 0;
    // Where the zeros are dropped before the batch code sees them (precision
    // 6, zeros dropped): the fields left, lane i of batch b being kept
    // field b * max_short_numbers + i, each with its place among `fields`;
    // and for each line of the first line's count of fields, where its kept
    // fields start and end and which one is its label. `columns` holds
    // each field's column in a line, and -1 past its last.
    std::vector<const char*> kept;
    std::vector<std::int32_t> kept_field;
    std::vector<short_numbers> kept_numbers;
    struct kept_line {
        int start, end, label;
    };
    std::vector<kept_line> kept_lines;
    std::vector<std::int64_t> columns;
    std::vector<std::uint8_t> field_kinds;  // 1 for each field of a line that is written, the label or a feature
    std::vector<std::uint64_t> zero_lanes;  // bit i: field i is written `0` (zero_lanes, field_scan.hpp)
    int kept_count = 0;
    // Of the last run whose zeros were dropped, the fields left out (the
    // zeros, and those of columns left out); whether the runs drop them,
    // and if not, in how many runs one tries again.
    int fields_left = 0;
    bool dropping_zeros = true;
    int runs_to_probe = 0;
};

// The least room the output buffer must have past a block's worth.
std::size_t min_table_output();

// The room a line of `line_size` bytes may need in the output buffer, for
// the batches to write it; and the most any line written by them may need,
// where the lines' text take a block.
std::size_t line_room(const table_schema& schema, std::size_t line_size);
std::size_t max_table_output(std::size_t block);

// Converts by the rules the record that starts with the line at `p`,
// whose '\n' is `line_end`, among the lines up to `last` (the line counted
// already): the line, or where a quote is open at its end, the lines up
// to the one that closes it. Sets `line_end` to the record's last '\n'.
// A record still open at `last` is held (`t.state.held`, the line not
// counted) unless the input ends there: then it is the rest of the input,
// and an open quote's message quotes it to the end of its line.
result write_record(const char* p, const char*& line_end, const char* last, table& t, char*& text, output_buffer& out);
// The same, once the line alone failed with `line_failure`.
result write_long_record(const char* p, const char*& line_end, const char* last, table& t, char*& text, output_buffer& out, result line_failure);

// An open quote's text cut at its first line break (and a '\r' before it).
void trim_open_quote(result& failure);

// The number of '\n' in [p, end).
std::size_t line_breaks(const char* p, const char* end);

// Converts the data lines [p, last] of a table set up already, `*last` being
// the last one's '\n'; the table's line count goes on over these, up to a
// failure's. `line_padding` bytes after `last` must be readable. With
// `rules_alone`, no line is read in batches. A record that goes on past
// `last` is held (write_record).
result convert_table_lines(const char* p, const char* last, table& t, field_list& list, const number_path& path, table_reading reading,
                           char*& text, output_buffer& out);

}  // namespace sparsify
