// The stream reader: reads the input in blocks, hands the whole lines of
// each block to the row writer (row_writer.hpp), and the start of a line
// that goes on past the block, of which it carries over to the next block
// what the writer still needs. It finds line breaks and nothing else: what
// a number is, the writer and the number code know. It looks at each new
// byte once or twice, so that time grows with the input whatever the
// length of its lines. Before a read that may have to wait it tells the
// output to hand over what is done.

#include <sparsify/row_conversion.hpp>

#include "numbers/padded_text.hpp"
#include "io/block_input.hpp"
#include "rows/row_conversion_internal.hpp"
#include "rows/row_writer.hpp"

#include <algorithm>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <vector>

namespace sparsify {

namespace {

// Converts every line, the input's exceptions turned off.
void convert_lines(std::istream& input, std::ostream& output, const number_path& path)
{
    std::vector<char> block(block_size + line_padding);
    // A block's worth of converted text, and a batch's room, whatever the
    // block size: only a line that outgrows a block goes out in pieces.
    std::vector<char> written(block_size + min_output_size());
    output_buffer out{written.data(), written.data() + written.size(), output};
    char* text = out.begin;
    line_state line;        // the line that the carried bytes belong to
    bool line_open = false;  // some of it has been read
    std::size_t filled = 0;  // bytes in block: the carried end of a line, then new ones
    while (output) {
        // Nothing buffered in the stream means the next read may wait.
        if (input.rdbuf()->in_avail() <= 0) text = hand_over(out, text);
        if (input.peek() == std::istream::traits_type::eof()) break;
        // Only a number longer than a block fills it.
        if (filled + line_padding == block.size()) block.resize(2 * block.size());
        char* const fresh = block.data() + filled;
        filled += read_some(input, fresh, block.size() - line_padding - filled);
        const char* const end = block.data() + filled;

        // The whole lines: up to the last '\n', which lies among the new bytes
        // if anywhere. Otherwise the writer takes what it can of the line so
        // far, and tells which bytes it still needs.
        const char* carried;
        if (const char* const last_break = find_last_break(fresh, end)) {
            text = write_lines(block.data(), last_break, line, path, out, text);
            line = {};
            carried = last_break + 1;
            line_open = carried != end;
        } else {
            text = write_line_start(block.data(), fresh, end, line, path, out, text, carried);
            line_open = true;
        }
        filled = static_cast<std::size_t>(end - carried);
        if (carried != block.data()) std::memmove(block.data(), carried, filled);  // a long word stays put
    }
    if (input.bad()) {
        // Only whole lines are written: the start of a line that a read error
        // cut short is dropped.
        text = drop_unfinished_line(out, text);
    } else if (line_open) {
        // A last line without a line break is still a line.
        block[filled] = '\n';
        text = write_lines(block.data(), block.data() + filled, line, path, out, text);
    }
    hand_over(out, text);
}

}  // namespace

void convert_stream(std::istream& input, std::ostream& output, const number_path& path)
{
    // The conversion reads on past the empty lines and the end of the input
    // where the stream's own exceptions would cut it short; they are raised
    // at the end, once every line is written.
    const std::ios::iostate exceptions = input.exceptions();
    input.exceptions(std::ios::goodbit);
    exceptions_restored restore{input, exceptions};
    convert_lines(input, output, path);
    // A getline loop ends when a getline fails: at the end of the input, or
    // on a read error.
    if (input.eof() || input.bad()) input.setstate(std::ios::failbit);
    restore.ended = true;
    input.exceptions(exceptions);
}

void convert_line(std::string_view line, std::ostream& output, const number_path& path)
{
    std::vector<char> copy(line.size() + line_padding, '\n');
    line.copy(copy.data(), line.size());
    std::vector<char> written(min_output_size());
    output_buffer out{written.data(), written.data() + written.size(), output};
    char* text = out.begin;
    // A '\n' inside the line is white space, as a string stream over the
    // line reads it, where the batches would take it for a line break: a
    // space reads the same.
    std::replace(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(line.size()), '\n', ' ');
    text = write_lines(copy.data(), copy.data() + line.size(), {}, path, out, text);
    hand_over(out, text);
}

void convert_stream(std::istream& input, std::ostream& output) { convert_stream(input, output, best_number_path()); }

void convert_line(std::string_view line, std::ostream& output) { convert_line(line, output, best_number_path()); }

}  // namespace sparsify
