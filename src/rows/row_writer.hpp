#pragma once

// The row writer: lines of text already in memory become output lines
// "label 1:v1 2:v2 ...". The stream reader (row_conversion.cpp) hands it the
// whole lines of a block, and the start of a line too long for one; the
// writer alone knows which bytes form numbers. Every line goes through the
// number path's word finding and batches (batches.cpp); a word that is not
// exactly one number hands the rest of its line to the stream's rules
// (stream_rules.hpp).

#include "numbers/digit_number.hpp"
#include "paths/number_paths.hpp"
#include "io/output_buffer.hpp"

#include <cstddef>
#include <cstdint>

namespace sparsify {

// Where a line stands between two pieces of its text.
struct line_state {
    std::int64_t column = 0;  // the number of the next value; the label is 0
    bool stopped = false;     // reading has ended: the rest of the line is ignored
    // Whether the bytes carried to the next block are the start of one
    // number, read as far as `carried` says (`write_line_start` carried
    // them), or the start of a line after whole lines, not read yet.
    bool carried_read = false;
    number_reading carried;
};

// The least room an output buffer must have: a batch of values.
std::size_t min_output_size();

// Converts the lines in [p, last], `*last` being the last one's '\n', and
// writes each with its line break. The first line goes on from `first`;
// the others start afresh. `line_padding` bytes after `last` must be
// readable. Writes at `text` and returns where the text ends.
char* write_lines(const char* p, const char* last, line_state first, const number_path& path, output_buffer& out, char* text);

// Converts [p, last), a piece of a line with no '\n' in it, from `line` on,
// and updates `line`; writes no line break. `*last` is white space, so that
// no number goes on past the piece, and `line_padding` bytes after it must
// be readable.
char* write_row_piece(const char* p, const char* last, line_state& line, const number_path& path, output_buffer& out, char* text);

// Converts what can be converted of [p, end), the text of a line so far, no
// '\n' in it, that goes on past `end`: every word that white space ends,
// and every number of the last word that the bytes after it cannot change.
// Sets `needed` to where the text that must be handed again, with more
// after it, begins: the start of the last word's last number, or `end` when
// no number is left open or the reading has ended. Only [fresh, end) is new
// since the last call: [p, fresh) is what that call left `needed`, read as
// `line` says, or the start of the line after whole lines. `line_padding`
// bytes after `end` must be readable. (line_start.cpp)
char* write_line_start(const char* p, const char* fresh, const char* end, line_state& line, const number_path& path, output_buffer& out,
                       char* text, const char*& needed);

}  // namespace sparsify
