#include "row_conversion.hpp"

#include "exact_number.hpp"
#include "fast_number.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace {

// Converted text collects here and goes to the stream in large writes.
struct output_buffer {
    char* begin;
    char* cur;
    char* end;
    std::ostream& stream;
};

// The most one value adds to a line: " ", a column index of up to 10 digits,
// ":", the number.
constexpr std::size_t max_value_chars = 12 + max_number_chars;

void drain(output_buffer& out)
{
    if (out.cur != out.begin) out.stream.write(out.begin, out.cur - out.begin);
    out.cur = out.begin;
}

void make_room(output_buffer& out, std::size_t size)
{
    if (static_cast<std::size_t>(out.end - out.cur) < size) drain(out);
}

// The white space of the classic locale: space, \t, \n, \v, \f and \r.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void convert_line(const char* p, const char* last, output_buffer& out)
{
    for (std::int32_t column = 0;; ++column) {
        while (p != last && is_space(*p)) ++p;
        make_room(out, max_value_chars);
        char* cur = out.cur;
        if (column != 0) {
            // The label is written without an index.
            *cur++ = ' ';
            cur = std::to_chars(cur, cur + 10, column).ptr;
            *cur++ = ':';
        }
        p = convert_number(p, last, cur);
        if (p == nullptr) break;
        out.cur = cur;
    }
    make_room(out, 1);
    *out.cur++ = '\n';
}

// Hands everything converted so far to the operating system.
void hand_over(output_buffer& out)
{
    drain(out);
    out.stream.flush();
}

}  // namespace

void convert_stream(std::istream& input, std::ostream& output)
{
    std::vector<char> block(block_size);
    std::vector<char> written(block_size);
    output_buffer out{written.data(), written.data(), written.data() + written.size(), output};
    std::size_t filled = 0;     // bytes in block; a line without its end yet
    std::size_t searched = 0;   // of which this many are known to hold no '\n'
    while (output) {
        // Nothing buffered in the stream means the next read may wait.
        if (input.rdbuf()->in_avail() <= 0) hand_over(out);
        if (input.peek() == std::istream::traits_type::eof()) break;
        if (filled == block.size()) block.resize(block.size() * 2);
        filled += static_cast<std::size_t>(input.readsome(block.data() + filled, static_cast<std::streamsize>(block.size() - filled)));

        const char* line = block.data();
        const char* const end = block.data() + filled;
        const char* search = line + searched;
        while (const char* const line_end = static_cast<const char*>(std::memchr(search, '\n', end - search))) {
            convert_line(line, line_end, out);
            line = search = line_end + 1;
        }
        filled = end - line;
        searched = filled;
        std::memmove(block.data(), line, filled);
    }
    // A last line without a line break is still a line, unless a read error
    // cut it short.
    if (filled != 0 && !input.bad()) convert_line(block.data(), block.data() + filled, out);
    hand_over(out);
}

void convert_line(std::string_view line, std::ostream& output)
{
    char bytes[1024];
    output_buffer out{bytes, bytes, bytes + sizeof bytes, output};
    convert_line(line.data(), line.data() + line.size(), out);
    hand_over(out);
}
