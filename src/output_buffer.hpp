#pragma once

// Converted text collects in a buffer and goes to the stream in large
// writes, in whole lines: the buffer alone knows where its last whole line
// ends, so that the output never ends inside a line that a later read or
// write may fail to finish. The one exception is a line whose converted
// text alone outgrows the buffer's block: it goes out in pieces.
//
// The position where the next text goes is not kept here: the writing
// functions pass it along as a local `char* text` and return it, so that it
// stays in a register; every byte written through it could alias a member
// kept in memory. The members are only touched when the buffer is full or
// handed over.

#include <cstddef>
#include <cstring>
#include <ostream>

namespace sparsify {

struct output_buffer {
    char* begin;
    char* end;
    std::ostream& stream;
    // The text before `whole` is whole lines; from there up to `searched`
    // it holds no line break. Each byte is searched once, however often the
    // text is handed over while a long line is being written.
    char* whole = begin;
    char* searched = begin;
};

// The end of the whole lines among the text up to `text`. Short lines end
// near the text's end; where none does there, memchr's wide steps find the
// last break from the front, and tell at once that a long line has none.
inline char* whole_lines_end(output_buffer& out, char* text)
{
    constexpr std::ptrdiff_t near_end = 256;
    char* const tail = text - out.searched > near_end ? text - near_end : out.searched;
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

// Hands the text before `to` to the stream, and moves the unfinished line
// [to, text) to the buffer's start; returns where the text goes on.
inline char* write_up_to(output_buffer& out, char* to, char* text)
{
    if (to == out.begin) return text;
    out.stream.write(out.begin, to - out.begin);
    const std::size_t unfinished = static_cast<std::size_t>(text - to);
    std::memmove(out.begin, to, unfinished);
    out.whole = out.begin;
    out.searched = out.begin + unfinished;
    return out.searched;
}

// `reserve` when the buffer is full: the whole lines go to the stream, and
// only when the unfinished line leaves no room for `size` more bytes does
// that line go too, as far as it is written.
inline char* make_room(output_buffer& out, char* text, std::size_t size)
{
    char* const whole = whole_lines_end(out, text);
    if (static_cast<std::size_t>(out.end - out.begin) - static_cast<std::size_t>(text - whole) < size)
        return write_up_to(out, text, text);
    return write_up_to(out, whole, text);
}

// Where `size` bytes can be written: `text`, or a place nearer the buffer's
// start once whole lines are handed to the stream.
inline char* reserve(output_buffer& out, char* text, std::size_t size)
{
    if (static_cast<std::size_t>(out.end - text) < size) return make_room(out, text, size);
    return text;
}

// Hands the whole lines written so far to the operating system and keeps
// the unfinished line back. Returns where the text goes on.
inline char* hand_over(output_buffer& out, char* text)
{
    text = write_up_to(out, whole_lines_end(out, text), text);
    out.stream.flush();
    return text;
}

// Drops the unfinished line; returns where the text goes on.
inline char* drop_unfinished_line(output_buffer& out, char* text)
{
    out.searched = whole_lines_end(out, text);
    return out.searched;
}

}  // namespace sparsify
