#pragma once

// The whole lines of a block, converted in batches where they have the
// common shape (numbers between delimiters), each other line by the rules.

#include "csv/table.hpp"
#include "paths/field_scan.hpp"

#include <cstddef>
#include <cstdint>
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
};

// The least room the output buffer must have past a block's worth.
std::size_t min_table_output();

// The room a line of `line_size` bytes may need in the output buffer, for
// the batches to write it; and the most any line written by them may need,
// where the lines' text take a block.
std::size_t line_room(const table_schema& schema, std::size_t line_size);
std::size_t max_table_output(std::size_t block);

// Converts the data lines [p, last] of a table set up already, `*last` being
// the last one's '\n'; the table's line count goes on over these, up to a
// failure's. `line_padding` bytes after `last` must be readable. With
// `rules_alone`, no line is read in batches.
result convert_table_lines(const char* p, const char* last, table& t, field_list& list, const number_path& path, table_reading reading,
                           char*& text, output_buffer& out);

}  // namespace sparsify
