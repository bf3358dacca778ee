#include "row_writer.hpp"

#include "digit_number.hpp"
#include "exact_number.hpp"
#include "padded_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace sparsify {
namespace {

// The most one value adds to a line: " ", a column index of up to 19
// digits, ":", the number.
constexpr std::size_t max_value_chars = 21 + max_number_chars;

// The most a batch of words adds between two checks for room: a value
// converted one by one checks for its own room, and those after it may still
// need theirs.
constexpr std::size_t max_batch_chars = max_short_numbers * max_value_chars;

// " k:" for the first column indices, 8 bytes each: the text, then its
// length in the last byte. The label's entry is empty.
constexpr int indexed_columns = 10000;
using index_table = std::array<std::array<char, 8>, indexed_columns>;

constexpr index_table make_index_table()
{
    index_table table{};
    for (int column = 1; column < indexed_columns; ++column) {
        char digits[4];
        int count = 0;
        for (int rest = column; rest != 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
        auto& entry = table[column];
        entry[0] = ' ';
        for (int i = 0; i < count; ++i) entry[1 + i] = digits[count - 1 - i];
        entry[1 + count] = ':';
        entry[7] = static_cast<char>(count + 2);
    }
    return table;
}

constexpr index_table column_text = make_index_table();

char* write_index(char* text, std::int64_t column)
{
    if (column < indexed_columns) {
        const auto& entry = column_text[column];
        std::memcpy(text, entry.data(), 8);
        return text + entry[7];
    }
    *text++ = ' ';
    text = std::to_chars(text, text + 19, column).ptr;
    *text++ = ':';
    return text;
}

// Bit i is set where p[i] is white space, for the 64 bytes at `p`.
std::uint64_t blank_mask(const char* p)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        // Gathers the 8 high bits into one byte; the products never overlap.
        mask |= ((blank_bytes(load8(p + 8 * i)) >> 7) * 0x0102040810204080 >> 56) << (8 * i);
    }
    return mask;
}

// Writes the number at `p` as value number `column` of its line, with its
// index unless it is the label. Returns the end of the number, or nullptr,
// writing nothing, where the stream's extraction fails.
const char* write_value(const char* p, std::int64_t column, char*& text, output_buffer& out)
{
    text = reserve(out, text, max_value_chars);
    char* value = write_index(text, column);
    const char* const number_end = convert_number(p, value);
    if (number_end != nullptr) text = value;
    return number_end;
}

// The common case: words separated by white space, each exactly one number.
// The words are found 64 bytes at a time ahead of their conversion, so that
// converting one need not wait for the end of the one before. Returns where
// a word that is not exactly one number begins (numbers glued together,
// text), for `write_rest`, or nullptr at the piece's end.
const char* write_words(const char* p, const char* last, std::int64_t& column, char*& text, output_buffer& out)
{
    std::uint64_t after_blank = 1;  // the piece's start counts as following one
    for (const char* window = p; window < last; window += 64) {
        std::uint64_t blanks = blank_mask(window);
        if (last - window < 64) blanks |= ~std::uint64_t{0} << (last - window);
        std::uint64_t starts = ~blanks & (blanks << 1 | after_blank);
        after_blank = blanks >> 63;
        for (; starts != 0; starts &= starts - 1) {
            const char* const word = window + std::countr_zero(starts);
            const char* const number_end = write_value(word, column, text, out);
            if (number_end == nullptr) return word;
            ++column;
            if (!is_space(*number_end)) return number_end;
        }
    }
    return nullptr;
}

// The rest of the piece from `p`, by the stream's rules byte by byte:
// numbers glued together, the first text that is not a number ending the
// line.
void write_rest(const char* p, const char* last, line_state& line, char*& text, output_buffer& out)
{
    for (;; ++line.column) {
        while (p != last && is_space(*p)) ++p;
        if (p == last) return;
        p = write_value(p, line.column, text, out);
        if (p == nullptr) {
            line.stopped = true;
            return;
        }
    }
}

char* write_line_break(output_buffer& out, char* text)
{
    text = reserve(out, text, 1);
    *text = '\n';
    return text + 1;
}

// The lines in [p, last] one by one, the number path's vector operations
// unused.
char* write_lines_one_by_one(const char* p, const char* last, output_buffer& out, char* text)
{
    while (p <= last) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', last + 1 - p));
        line_state line;
        text = write_line_piece(p, line_end, line, out, text);
        text = write_line_break(out, text);
        p = line_end + 1;
    }
    return text;
}

// Where a run of batches stands: the output, the column of the next value,
// and how far the lines have been converted.
struct batch_state {
    char* text;
    std::int64_t column;
    const char* converted;  // words before this belong to lines done already
    const char* last;       // the last line's '\n'
    output_buffer& out;
};

// Up to `max_short_numbers` words in order, line breaks among them, and what
// the vector code made of them.
struct word_batch {
    const char* words[max_short_numbers];
    int count;
    short_numbers numbers;
};

// Converts the numbers of `batch` with the vector code. Words more than 21
// characters apart on average are mostly too long for it, and are left.
void start_batch(word_batch& batch, const number_path& path)
{
    const int count = batch.count;
    batch.numbers.negative = batch.numbers.settled = 0;
    if (batch.words[count - 1] - batch.words[0] <= 21 * (count - 1)) {
        for (int i = count; i % 8 != 0; ++i) batch.words[i] = batch.words[0];  // read, not written
        path.convert_short_numbers(batch.words, count, batch.numbers);
    }
}

// Writes the words of `batch` as the lines would be converted one by one:
// the numbers the vector code settled from its results, the other words one
// by one. When a word ends its line's common case, `write_rest` takes the
// rest of that line.
void finish_batch(const word_batch& batch, batch_state& state)
{
    // Local copies, kept in registers: `state` lives in memory, and every
    // byte written could alias it.
    char* text = reserve(state.out, state.text, max_batch_chars);
    std::int64_t column = state.column;
    const short_numbers& numbers = batch.numbers;
    for (int i = 0; i < batch.count; ++i) {
        const char* const word = batch.words[i];
        if (word < state.converted) continue;
        if (numbers.settled >> i & 1) {
            text = write_index(text, column++);
            *text = '-';
            text += numbers.negative >> i & 1;
            store8(text, numbers.text[i]);
            text += numbers.written[i];
            continue;
        }
        if (*word == '\n') {
            *text++ = '\n';
            column = 0;
            continue;
        }
        const char* const number_end = write_value(word, column, text, state.out);
        column += number_end != nullptr;
        if (number_end == nullptr || !is_space(*number_end)) {
            const char* const rest = number_end == nullptr ? word : number_end;
            const auto line_end = static_cast<const char*>(std::memchr(rest, '\n', state.last + 1 - rest));
            line_state line{column, false};
            write_rest(rest, line_end, line, text, state.out);
            state.converted = line_end;  // its '\n' is a word still to come
            text = reserve(state.out, text, max_batch_chars);
        }
    }
    state.text = text;
    state.column = column;
}

// The lines in [p, last] with the numbers converted in batches by the
// path's vector code. The words of all the lines, split at any white space,
// and their line breaks go into the batches in order, so that batches run
// across short lines. Each batch is started before the one before it is
// written, so that the vector code and the writing overlap.
char* write_lines_in_batches(const char* p, const char* last, const number_path& path, output_buffer& out, char* text)
{
    batch_state state{text, 0, p, last, out};
    word_batch batches[2];
    int filling = 0;
    batches[0].count = 0;
    bool started = false;  // whether the other batch waits to be written
    std::uint64_t after_space = 1;  // the first line's start counts as following one
    for (const char* window = p; window <= last; window += 64) {
        const window_marks marks = path.find_breaks(window);
        std::uint64_t spaces = marks.blanks;
        std::uint64_t events = marks.breaks;
        if (last - window < 63) {  // nothing after the last line
            const std::uint64_t after_last = ~std::uint64_t{0} << (last - window + 1);
            spaces |= after_last;
            events &= ~after_last;
        }
        events |= ~spaces & (spaces << 1 | after_space);
        after_space = spaces >> 63;
        for (; events != 0; events &= events - 1) {
            word_batch& batch = batches[filling];
            batch.words[batch.count++] = window + std::countr_zero(events);
            if (batch.count == max_short_numbers) {
                start_batch(batch, path);
                if (started) finish_batch(batches[filling ^ 1], state);
                started = true;
                filling ^= 1;
                batches[filling].count = 0;
            }
        }
    }
    word_batch& rest = batches[filling];
    if (rest.count != 0) start_batch(rest, path);
    if (started) finish_batch(batches[filling ^ 1], state);
    if (rest.count != 0) finish_batch(rest, state);
    return state.text;
}

}  // namespace

std::size_t min_output_size() { return max_batch_chars; }

char* write_line_piece(const char* p, const char* last, line_state& line, output_buffer& out, char* text)
{
    if (line.stopped) return text;
    if (const char* const rest = write_words(p, last, line.column, text, out)) write_rest(rest, last, line, text, out);
    return text;
}

char* write_lines(const char* p, const char* last, line_state first, const number_path& path, output_buffer& out, char* text)
{
    if (first.column != 0 || first.stopped) {
        const auto line_end = static_cast<const char*>(std::memchr(p, '\n', last + 1 - p));
        text = write_line_piece(p, line_end, first, out, text);
        text = write_line_break(out, text);
        p = line_end + 1;
        if (p > last) return text;
    }
    if (path.convert_short_numbers != nullptr) return write_lines_in_batches(p, last, path, out, text);
    return write_lines_one_by_one(p, last, out, text);
}

}  // namespace sparsify
