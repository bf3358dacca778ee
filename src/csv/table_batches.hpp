#pragma once

// The whole lines of a block, converted in batches where they have the
// common shape (numbers between delimiters), each other line by the rules.

#include "csv/table.hpp"

#include <cstddef>
#include <cstdint>

namespace sparsify {

// The least room the output buffer must have past a block's worth.
std::size_t min_table_output();

// Converts the data lines [p, last] of a table set up already, `*last` being
// the last one's '\n'; `line` counts the lines read, and is left counting
// these too, up to a failure's. `line_padding` bytes after `last` must be
// readable.
csv_outcome convert_table_lines(const char* p, const char* last, table& t, std::uint64_t& line, const number_path& path, char*& text,
                                output_buffer& out);

}  // namespace sparsify
