// The start of a line longer than a block (row_writer.hpp): its words up to
// the block's last white space are converted as a piece of the line; the
// last word, which the next block may go on, is handed back to the stream
// reader to carry over, unless it holds a byte that ends the reading.

#include "numbers/digit_number.hpp"
#include "numbers/padded_text.hpp"
#include "rows/row_writer.hpp"
#include "rows/stream_rules.hpp"

#include <algorithm>

namespace sparsify {
namespace {

// `write_line_start`, but for telling the output buffer that the text is a
// piece of one line.
char* convert_line_start(const char* p, const char* fresh, const char* end, line_state& line, const number_path& path, output_buffer& out,
                         char* text, const char*& needed)
{
    needed = end;
    if (line.stopped) return text;
    // Every word before the last white space is whole.
    const char* word = fresh;
    for (const char* q = end; q != fresh; --q) {
        if (is_space(q[-1])) {
            text = write_line_piece(p, q - 1, line, path, out, text);
            if (line.stopped) return text;
            word = p = q;
            break;
        }
    }
    // The last word may go on in the next block, unless it holds a byte that
    // no number holds: the numbers before that byte are whole, and reading
    // stops there. [p, word) is known to hold number characters only.
    const char* const other = std::find_if_not(word, end, is_number_character);
    if (other == end) {
        needed = p;
        return text;
    }
    write_rest(p, other, line, text, out);
    line.stopped = true;
    return text;
}

}  // namespace

char* write_line_start(const char* p, const char* fresh, const char* end, line_state& line, const number_path& path, output_buffer& out,
                       char* text, const char*& needed)
{
    start_piece(out, text);
    return end_piece(out, convert_line_start(p, fresh, end, line, path, out, text, needed));
}

}  // namespace sparsify
