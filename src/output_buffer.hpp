#pragma once

// Converted text collects in a buffer and goes to the stream in large
// writes. The position where the next text goes is not kept here: the
// writing functions pass it along as a local `char* text` and return it, so
// that it stays in a register; every byte written through it could alias a
// member kept in memory.

#include <cstddef>
#include <cstring>
#include <ostream>

namespace sparsify {

struct output_buffer {
    char* begin;
    char* end;
    char* line_start;  // where the text of the line still being written begins
    std::ostream& stream;
};

// Hands all the text up to `text` to the stream; returns the buffer's start.
inline char* drain(output_buffer& out, char* text)
{
    if (text != out.begin) out.stream.write(out.begin, text - out.begin);
    out.line_start = out.begin;
    return out.begin;
}

// Where `size` bytes can be written: `text`, or the buffer's start once the
// text before it is handed to the stream.
inline char* reserve(output_buffer& out, char* text, std::size_t size)
{
    if (static_cast<std::size_t>(out.end - text) < size) return drain(out, text);
    return text;
}

// Hands the whole lines written so far to the operating system, and keeps
// the start of an unfinished line back, so that the output never ends in the
// middle of a line that a later read may fail to finish. Returns where the
// text goes on.
inline char* hand_over(output_buffer& out, char* text)
{
    if (out.line_start != out.begin) {
        out.stream.write(out.begin, out.line_start - out.begin);
        const std::size_t unfinished = static_cast<std::size_t>(text - out.line_start);
        std::memmove(out.begin, out.line_start, unfinished);
        text = out.begin + unfinished;
        out.line_start = out.begin;
    }
    out.stream.flush();
    return text;
}

}  // namespace sparsify
