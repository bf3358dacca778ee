// The stream reader: reads the input in blocks, hands the whole lines of
// each block to the row writer (row_writer.hpp), carries an unfinished line
// over to the next block, and hands the converted text to the output before
// a read that may have to wait.

#include "row_conversion.hpp"

#include "padded_text.hpp"
#include "row_conversion_internal.hpp"
#include "row_writer.hpp"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace sparsify {
namespace {

// The last byte in [first, end) for which `wanted` holds, or nullptr.
template <class Predicate>
const char* find_last(const char* first, const char* end, Predicate wanted)
{
    while (end != first)
        if (wanted(*--end)) return end;
    return nullptr;
}

// The last '\n' in [first, end), or nullptr. In a block of whole lines the
// last one ends near the block's end. A block inside one long line has no
// '\n' at all, which memchr tells at once, where a search byte by byte
// would read the whole block.
const char* find_last_break(const char* first, const char* end)
{
    constexpr std::ptrdiff_t near_end = 4096;
    const auto is_break = [](char c) { return c == '\n'; };
    const char* const tail = end - first > near_end ? end - near_end : first;
    if (const char* const found = find_last(tail, end, is_break)) return found;
    if (tail == first || std::memchr(first, '\n', static_cast<std::size_t>(tail - first)) == nullptr) return nullptr;
    return find_last(first, tail, is_break);
}

// The bytes that may stand in a number: digits, a point, an exponent, signs.
bool is_number_character(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Reads at most `room` bytes to `to`, after `peek` has seen one at least;
// returns how many.
std::size_t read_some(std::istream& input, char* to, std::size_t room)
{
    const std::streamsize got = input.readsome(to, static_cast<std::streamsize>(room));
    if (got != 0) return static_cast<std::size_t>(got);
    // A stream that cannot tell how much it holds (std::cin synchronised
    // with C's stdio, for one) gives nothing to readsome. A line is the most
    // that can be read without waiting past input that is there already.
    // get() ends the text with a 0, in the padding at worst.
    input.get(to, static_cast<std::streamsize>(room) + 1, '\n');
    auto taken = static_cast<std::size_t>(input.gcount());
    if (taken == 0 && !input.bad()) input.clear(input.rdstate() & ~std::ios::failbit);  // an empty line
    if (taken < room && input.peek() == '\n') to[taken++] = static_cast<char>(input.get());
    return taken;
}

}  // namespace

void convert_stream(std::istream& input, std::ostream& output, const number_path& path)
{
    std::vector<char> block(block_size + line_padding);
    std::vector<char> written(std::max(block_size, min_output_size()));
    output_buffer out{written.data(), written.data() + written.size(), written.data(), output};
    char* text = out.begin;
    // The line that the carried bytes belong to: how far its converted
    // start has gone, and whether any of it has been read.
    line_state line;
    bool line_open = false;
    std::size_t filled = 0;    // bytes in block: the carried end of a line, then new ones
    std::size_t searched = 0;  // of which this many are known to hold no white space
    while (output) {
        // Nothing buffered in the stream means the next read may wait.
        if (input.rdbuf()->in_avail() <= 0) text = hand_over(out, text);
        if (input.peek() == std::istream::traits_type::eof()) break;
        // Only a word longer than a block fills it.
        if (filled + line_padding == block.size()) block.resize(2 * block.size());
        char* const fresh = block.data() + filled;
        filled += read_some(input, fresh, block.size() - line_padding - filled);
        const char* const end = block.data() + filled;
        line_open = true;

        // The whole lines: up to the last '\n', which lies among the new bytes
        // if anywhere.
        if (const char* const last_break = find_last_break(fresh, end)) {
            text = write_lines(block.data(), last_break, line, path, out, text);
            out.line_start = text;
            line = {};
            filled = static_cast<std::size_t>(end - (last_break + 1));
            std::memmove(block.data(), last_break + 1, filled);
            line_open = filled != 0;
            searched = 0;
            continue;
        }
        // No line ends in the block. Once reading of the line has stopped,
        // nothing more of it is needed; otherwise everything before its last
        // white space is converted now, and the word after that, which may
        // go on in the next block, is carried.
        if (line.stopped) {
            filled = searched = 0;
            continue;
        }
        const char* const blank = find_last(block.data() + searched, end, is_space);
        if (blank == nullptr) {
            searched = filled;
            // One word fills the block. Unless it is all number characters,
            // reading stops at its first other byte: the numbers before that
            // byte are converted, and nothing after it is needed.
            const auto other = std::find_if_not(block.data(), block.data() + filled, is_number_character);
            if (filled + line_padding == block.size() && other != block.data() + filled) {
                *other = ' ';
                text = write_line_piece(block.data(), other, line, out, text);
                line.stopped = true;
                filled = searched = 0;
            }
            continue;
        }
        text = write_line_piece(block.data(), blank, line, path, out, text);
        filled = static_cast<std::size_t>(end - (blank + 1));
        std::memmove(block.data(), blank + 1, filled);
        searched = filled;
    }
    if (input.bad()) {
        // Only whole lines are written: the start of a line that a read error
        // cut short is dropped.
        text = out.line_start;
    } else if (line_open) {
        // A last line without a line break is still a line.
        block[filled] = '\n';
        text = write_lines(block.data(), block.data() + filled, line, path, out, text);
        out.line_start = text;
    }
    hand_over(out, text);
}

void convert_line(std::string_view line, std::ostream& output, const number_path& path)
{
    std::vector<char> copy(line.size() + line_padding, '\n');
    line.copy(copy.data(), line.size());
    std::vector<char> written(min_output_size());
    output_buffer out{written.data(), written.data() + written.size(), written.data(), output};
    char* text = out.begin;
    const char* const last = copy.data() + line.size();
    if (line.find('\n') == std::string_view::npos) {
        text = write_lines(copy.data(), last, {}, path, out, text);
    } else {
        // A '\n' inside the line is white space, as a string stream over the
        // line reads it, where the batches would take it for a line break.
        line_state state;
        text = write_line_piece(copy.data(), last, state, out, text);
        text = reserve(out, text, 1);
        *text++ = '\n';
    }
    out.line_start = text;
    hand_over(out, text);
}

void convert_stream(std::istream& input, std::ostream& output) { convert_stream(input, output, best_number_path()); }

void convert_line(std::string_view line, std::ostream& output) { convert_line(line, output, best_number_path()); }

}  // namespace sparsify
