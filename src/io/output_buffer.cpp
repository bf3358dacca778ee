// The output buffer's hand-over in whole lines (output_buffer.hpp): out of
// line, since it runs once per buffer full or per read that may wait, so
// that the writer's loops that call `reserve` stay small.

#include "io/output_buffer.hpp"

#include "base/assert.hpp"

#include <cstring>
#include <ostream>

namespace sparsify {

namespace {

// How far back from the text's end the last whole line's end is looked for
// byte by byte: farther than a converted line of a table of short rows, so
// that the search ends there, and short enough that text with no break in
// it (a long line's) is not read byte by byte, where memchr is faster.
constexpr std::ptrdiff_t whole_line_reach = 256;

}  // namespace

// Short lines end near the text's end; where none does there, memchr's wide
// steps find the last break from the front, and tell at once that a long
// line has none.
char* whole_lines_end(output_buffer& out, char* text)
{
    if (out.in_piece) {
        out.searched = text;
        return out.whole;
    }
    char* const tail = text - out.searched > whole_line_reach ? text - whole_line_reach : out.searched;
    for (char* p = text; p != tail; --p) {
        if (p[-1] == '\n') {
            out.whole = p;
            out.searched = text;
            return p;
        }
    }
    for (char* p = out.searched; p != tail;) {
        auto* const found = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(tail - p)));
        if (found == nullptr) break;
        out.whole = p = found + 1;
    }
    out.searched = text;
    return out.whole;
}

namespace {

// Hands the text before `to` to the stream, and moves the unfinished line
// [to, text) to the buffer's start; returns where the text goes on.
char* write_up_to(output_buffer& out, char* to, char* text)
{
    if (to == out.begin) return text;
    out.stream.write(out.begin, to - out.begin);
    const std::size_t unfinished = static_cast<std::size_t>(text - to);
    std::memmove(out.begin, to, unfinished);
    out.whole = out.begin;
    out.searched = out.begin + unfinished;
    return out.searched;
}

}  // namespace

char* make_room(output_buffer& out, char* text, std::size_t size)
{
    // Room is asked for what one step writes: a batch, a field, a piece of
    // a long number's text, never more than the whole buffer.
    SPARSIFY_ASSERT(size <= static_cast<std::size_t>(out.end - out.begin));
    SPARSIFY_ASSERT(text >= out.begin && text <= out.end);
    char* const whole = whole_lines_end(out, text);
    if (static_cast<std::size_t>(out.end - out.begin) - static_cast<std::size_t>(text - whole) < size)
        return write_up_to(out, text, text);
    return write_up_to(out, whole, text);
}

char* hand_over(output_buffer& out, char* text)
{
    text = write_up_to(out, whole_lines_end(out, text), text);
    out.stream.flush();
    return text;
}

char* drop_unfinished_line(output_buffer& out, char* text)
{
    out.searched = whole_lines_end(out, text);
    return out.searched;
}

}  // namespace sparsify
