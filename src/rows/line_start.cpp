// The start of a line longer than a block (row_writer.hpp): its words up to
// the block's last white space are converted as a piece of the line. Of the
// last word, which the next block may go on, the numbers that no byte after
// it can change are converted too, and only the last number's text is
// handed back to the stream reader to carry over. So a word of many numbers
// glued together ("1-2-3..."), or one where the reading fails ("+-+-..."),
// is not held whole, however long: only a single number longer than a
// block is.

#include "numbers/digit_number.hpp"
#include "numbers/padded_text.hpp"
#include "rows/row_writer.hpp"
#include "rows/stream_rules.hpp"

#include <algorithm>

namespace sparsify {
namespace {

// Where the reading of a word of number bytes stands at its end.
struct word_reading {
    const char* open;        // the start of the last number read
    bool fails;              // its extraction fails, whatever follows; else more bytes may go on
    number_reading reading;  // of the number at `open`
};

// Reads the numbers of [from, end), all number bytes, glued together, going
// on from `reading` of the number that starts at `open`.
word_reading read_word(const char* open, const char* from, const char* end, number_reading reading)
{
    for (const char* c = from; c != end; ++c) {
        if (take_number_character(reading, *c)) continue;
        if (!is_whole_number(reading)) return {open, true, reading};
        // The byte that ends a number starts the next one.
        open = c;
        reading = {};
        if (!take_number_character(reading, *c)) return {open, true, reading};
    }
    return {open, false, reading};
}

// `write_line_start`, but for telling the output buffer that the text is a
// piece of one line.
char* convert_line_start(const char* p, const char* fresh, const char* end, line_state& line, const number_path& path, output_buffer& out,
                         char* text, const char*& needed)
{
    needed = end;
    if (line.stopped) return text;
    // Only the new bytes need a look where the carried ones are one number,
    // read already: a number longer than a block is read once.
    const char* word = line.carried_read ? fresh : p;
    number_reading reading = line.carried_read ? line.carried : number_reading{};
    // Every word before the last white space is whole.
    for (const char* q = end; q != word; --q) {
        if (is_space(q[-1])) {
            text = write_row_piece(p, q - 1, line, path, out, text);
            if (line.stopped) return text;
            word = p = q;
            reading = {};
            break;
        }
    }
    // A byte that no number holds ends the reading there: the numbers
    // before it are whole.
    const char* const other = std::find_if_not(word, end, is_number_character);
    if (other != end) {
        write_rest(p, other, line, text, out);
        line.stopped = true;
        return text;
    }
    // [p, word) is the start of one number, read as far as `reading`.
    const word_reading last = read_word(p, word, end, reading);
    write_rest(p, last.open, line, text, out);
    if (last.fails) line.stopped = true;
    if (line.stopped) return text;
    needed = last.open;
    line.carried_read = true;
    line.carried = last.reading;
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
