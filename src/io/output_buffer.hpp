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
// handed over, by the functions of output_buffer.cpp.

#include <cstddef>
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
    bool in_piece = false;  // the text from `searched` on holds no line break
};

// `reserve` when the buffer is full: the whole lines go to the stream, and
// only when the unfinished line leaves no room for `size` more bytes does
// that line go too, as far as it is written. Returns where the text goes on.
// Out of line, so that the loops that call `reserve` stay small.
char* make_room(output_buffer& out, char* text, std::size_t size);

// Where `size` bytes can be written: `text`, or a place nearer the buffer's
// start once whole lines are handed to the stream.
inline char* reserve(output_buffer& out, char* text, std::size_t size)
{
    if (static_cast<std::size_t>(out.end - text) < size) return make_room(out, text, size);
    return text;
}

// The end of the whole lines among the text up to `text`, which the buffer
// remembers.
char* whole_lines_end(output_buffer& out, char* text);

// The writer tells the buffer that the text it writes from `text` on, until
// `end_piece`, is a piece of one line (the start of a long line), so that
// the search for the last whole line skips it.
inline void start_piece(output_buffer& out, char* text)
{
    whole_lines_end(out, text);
    out.in_piece = true;
}

inline char* end_piece(output_buffer& out, char* text)
{
    out.searched = text;
    out.in_piece = false;
    return text;
}

// Hands the whole lines written so far to the operating system and keeps
// the unfinished line back. Returns where the text goes on.
char* hand_over(output_buffer& out, char* text);

// Drops the unfinished line; returns where the text goes on.
char* drop_unfinished_line(output_buffer& out, char* text);

}  // namespace sparsify
