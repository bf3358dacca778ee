#pragma once

// The words that the batches leave, by the stream's rules: one value with
// its index, and the rest of a line byte by byte, where numbers may be
// glued together and the first text that is not a number ends the line.

#include "io/column_index.hpp"
#include "io/output_buffer.hpp"
#include "numbers/exact_number.hpp"
#include "rows/row_writer.hpp"

#include <cstddef>
#include <cstdint>

namespace sparsify {

// The most one value adds to a line: its index " k:", the number.
inline constexpr std::size_t max_value_chars = max_index_chars + max_number_chars;

// Writes the number at `p` as value number `column` of its line, with its
// index unless it is the label. Returns the end of the number, or nullptr,
// writing nothing, where the stream's extraction fails.
const char* write_value(const char* p, std::int64_t column, char*& text, output_buffer& out);

// Converts the rest of a line, [p, last), from value number `line.column`
// on; sets `line.stopped` where the reading ends before `last`. No number
// goes on past `last`: `*last` is white space, a byte that no number holds,
// or one that the number before it cannot take. Inside [p, last) a '\n' is
// white space too.
void write_rest(const char* p, const char* last, line_state& line, char*& text, output_buffer& out);

}  // namespace sparsify
