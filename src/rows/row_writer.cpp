#include "rows/row_writer.hpp"

#include "rows/column_index.hpp"
#include "numbers/digit_number.hpp"
#include "numbers/exact_number.hpp"
#include "numbers/padded_text.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace sparsify {
namespace {

// The most one value adds to a line: " ", a column index of up to 19
// digits, ":", the number.
constexpr std::size_t max_value_chars = 21 + max_number_chars;

// The most a settled number adds: " k:" for a column of the index table,
// its sign, 8 characters.
constexpr std::size_t max_settled_chars = 15;

// The most a batch of words adds between two checks for room: a value
// converted one by one checks for its own room, and those after it may still
// need theirs.
constexpr std::size_t max_batch_chars = max_short_numbers * max_value_chars;

// Bit i is set where p[i] is white space, for the 32 bytes at `p`.
std::uint64_t blank_mask_32(const char* p)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) mask |= gather_high_bits(blank_bytes(load8(p + 8 * i))) << (8 * i);
    return mask;
}

// Bit i is set where p[i] is white space, for the first `needed` of the 64
// bytes at `p`; the bits of the others are left clear or set. Short lines
// take half the work.
std::uint64_t blank_mask(const char* p, std::ptrdiff_t needed)
{
    std::uint64_t mask = blank_mask_32(p);
    if (needed > 32) mask |= blank_mask_32(p + 32) << 32;
    return mask;
}

// Writes the number at `p` as value number `column` of its line, with its
// index unless it is the label. Returns the end of the number, or nullptr,
// writing nothing, where the stream's extraction fails.
SPARSIFY_ALWAYS_INLINE const char* put_value(const char* p, std::int64_t column, char*& text, output_buffer& out)
{
    text = reserve(out, text, max_value_chars);
    char* value = index_text(text, column);
    const char* const number_end = convert_number(p, value);
    if (number_end != nullptr) text = value;
    return number_end;
}

// `put_value` in a call of its own, for the words that the loops over the
// common case leave.
const char* write_value(const char* p, std::int64_t column, char*& text, output_buffer& out)
{
    return put_value(p, column, text, out);
}

// The common case: words separated by white space, each exactly one number.
// The words are found 64 bytes at a time ahead of their conversion, so that
// converting one need not wait for the end of the one before. Returns where
// a word that is not exactly one number begins (numbers glued together,
// text), for `write_rest`, or nullptr at the piece's end.
const char* write_words(const char* p, const char* last, std::int64_t& column, char*& text_out, output_buffer& out)
{
    // Local copies, kept in registers across the conversions inlined here.
    char* text = text_out;
    std::int64_t next_column = column;
    const char* stop = nullptr;
    std::uint64_t after_blank = 1;  // the piece's start counts as following one
    for (const char* window = p; window < last && stop == nullptr; window += 64) {
        std::uint64_t blanks = blank_mask(window, last - window);
        if (last - window < 64) blanks |= ~std::uint64_t{0} << (last - window);
        std::uint64_t starts = ~blanks & (blanks << 1 | after_blank);
        after_blank = blanks >> 63;
        for (; starts != 0; starts &= starts - 1) {
            const char* const word = window + std::countr_zero(starts);
            const char* const number_end = put_value(word, next_column, text, out);
            if (number_end == nullptr) {
                stop = word;
                break;
            }
            ++next_column;
            if (!is_space(*number_end)) {
                stop = number_end;
                break;
            }
        }
    }
    text_out = text;
    column = next_column;
    return stop;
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

// Where a run of batches stands: the output, the column of the next value,
// and how far the lines have been converted.
struct batch_state {
    char* text;
    std::int64_t column;
    bool stopped;           // reading of the last line has ended
    const char* converted;  // words before this belong to lines done already
    const char* last;       // the last line's '\n', or the white space after a piece of a line
    output_buffer& out;
};

// The words found ahead of their conversion, line breaks among them, in
// order: converted in batches of `max_short_numbers` once there are
// `words_per_run`. The search for words may go 63 past those, and store 16
// more positions (`find_words`).
constexpr int words_per_run = 8 * max_short_numbers;
constexpr int batches_per_run = words_per_run / max_short_numbers + 2;

struct word_list {
    const char* words[words_per_run + 64 + 16];
    int count;
    short_numbers numbers[batches_per_run];
};

// Converts the numbers of `words[0..count)` with the path's batch code.
// Words more than 21 characters apart on average are mostly too long for
// it, and are left.
void start_batch(const char** words, int count, short_numbers& numbers, const number_path& path)
{
    numbers.negative = numbers.settled = numbers.breaks = 0;
    if (words[count - 1] - words[0] <= 21 * (count - 1)) {
        for (int i = count; i % 8 != 0; ++i) words[i] = words[0];  // read, not written
        path.convert_short_numbers(words, count, numbers);
    }
}

// Writes the words of `list` as the lines would be converted one by one:
// the numbers the batch code settled from its results, the other words one
// by one. When a word ends its line's common case, `write_rest` takes the
// rest of that line.
void finish_words(const word_list& list, batch_state& state, const number_path& path)
{
    const auto write_settled = path.write_settled;
    // Local copies, kept in registers: `state` lives in memory, and every
    // byte written could alias it.
    char* text = state.text;
    std::int64_t column = state.column;
    int i = 0;
    while (i < list.count && list.words[i] < state.converted) ++i;
    for (int batch = 0; batch * max_short_numbers < list.count; ++batch) {
        const short_numbers& numbers = list.numbers[batch];
        const char* const* const words = list.words + batch * max_short_numbers;
        const int end = std::min(list.count - batch * max_short_numbers, max_short_numbers);
        const std::uint32_t settled = numbers.settled;
        const std::uint32_t negative = numbers.negative;
        text = reserve(state.out, text, max_batch_chars);
        int lane = i - batch * max_short_numbers;
        while (lane < end) {
            if (write_settled != nullptr && column + (end - lane) <= indexed_columns) {
                // The path writes the settled lanes and the line breaks up to
                // the next lane that is neither.
                const std::uint32_t run = settled | numbers.breaks;
                const int stop = std::min(end, lane + std::countr_zero(~run >> lane));
                text = reserve(state.out, text, max_settled_chars * (stop - lane) + 64);
                text = write_settled(numbers, lane, stop, column, text);
                // The next column goes on from the run's last line break, if any.
                const std::uint64_t in_run = ((std::uint64_t{1} << stop) - 1) & ~((std::uint64_t{1} << lane) - 1);
                const auto breaks = static_cast<std::uint32_t>(numbers.breaks & in_run);
                column = breaks == 0 ? column + (stop - lane) : stop - 1 - (31 - std::countl_zero(breaks));
                lane = stop;
                if (lane == end) break;
            }
            // The settled lanes up to the next one that is not: a tight loop
            // of their own, where little else needs a register.
            const int stop = std::min(end, lane + std::countr_zero(~settled >> lane));
            for (; lane < stop; ++lane) {
                text = index_text(text, column++);
                *text = '-';
                text += negative >> lane & 1;
                store8(text, numbers.text[lane]);
                text += numbers.written[lane];
            }
            if (lane == end) break;
            const char* const word = words[lane++];
            if (*word == '\n') {
                *text++ = '\n';
                column = 0;
                continue;
            }
            // `text` itself is not handed out by reference, so that it can
            // stay in a register in the loop.
            char* value_text = text;
            const char* const number_end = write_value(word, column, value_text, state.out);
            column += number_end != nullptr;
            if (number_end == nullptr || !is_space(*number_end)) {
                const char* const rest = number_end == nullptr ? word : number_end;
                auto line_end = static_cast<const char*>(std::memchr(rest, '\n', state.last + 1 - rest));
                if (line_end == nullptr) line_end = state.last;  // a piece of a line goes on
                line_state line{column, false};
                write_rest(rest, line_end, line, value_text, state.out);
                column = line.column;
                state.stopped = line.stopped;
                state.converted = line_end;  // its '\n' is a word still to come
                // The words of the rest of the line are done; the next batch
                // starts from `i`.
                i = batch * max_short_numbers + lane;
                while (i < list.count && list.words[i] < line_end) ++i;
                lane = i - batch * max_short_numbers;
                value_text = reserve(state.out, value_text, max_batch_chars);
            }
            text = value_text;
        }
        i = std::max(i, (batch + 1) * max_short_numbers);
    }
    state.text = text;
    state.column = column;
}

// Converts and writes the words of `list`, and empties it.
void convert_words(word_list& list, const number_path& path, batch_state& state)
{
    for (int first = 0, batch = 0; first < list.count; first += max_short_numbers, ++batch)
        start_batch(list.words + first, std::min(max_short_numbers, list.count - first), list.numbers[batch], path);
    finish_words(list, state, path);
    list.count = 0;
}

// The lines in [p, last] with the numbers converted in batches by the
// path's batch code. The words of all the lines, split at any white space,
// and their line breaks are found 64 bytes at a time and go into the
// batches in order, so that batches run across short lines. The first line
// goes on from `line`, which is left as the last one ends: `last` may also
// be the white space after a piece of a line, without a line break.
char* write_lines_in_batches(const char* p, const char* last, line_state& line, const number_path& path, output_buffer& out,
                             char* text)
{
    batch_state state{text, line.column, false, p, last, out};
    word_list list;
    list.count = 0;
    word_scan scan{p, 1};  // the first line's start counts as following white space
    while (scan.window <= last) {
        list.count += path.find_words(scan, last, list.words + list.count, words_per_run - list.count);
        if (list.count >= words_per_run) convert_words(list, path, state);
    }
    if (list.count != 0) convert_words(list, path, state);
    line = {state.column, state.stopped};
    return state.text;
}

}  // namespace

char* huge_index_text(char* text, std::int64_t column)
{
    *text++ = ' ';
    text = std::to_chars(text, text + 19, column).ptr;
    *text++ = ':';
    return text;
}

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
    line_state lines;
    return write_lines_in_batches(p, last, lines, path, out, text);
}

char* write_line_piece(const char* p, const char* last, line_state& line, const number_path& path, output_buffer& out, char* text)
{
    if (line.stopped) return write_line_piece(p, last, line, out, text);
    return write_lines_in_batches(p, last, line, path, out, text);
}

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
    text = write_line_piece(p, other, line, out, text);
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
