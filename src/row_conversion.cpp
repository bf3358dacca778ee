#include "row_conversion.hpp"

#include "digit_number.hpp"
#include "exact_number.hpp"
#include "number_paths.hpp"
#include "padded_text.hpp"
#include "row_conversion_internal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace sparsify {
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

// The most a batch of words adds between two checks for room: a value
// converted one by one checks for its own room, and those after it may still
// need theirs.
constexpr std::size_t max_batch_chars = max_short_numbers * max_value_chars;

// Room for a batch, however small the blocks.
constexpr std::size_t output_size = std::max(block_size, max_batch_chars);

void drain(output_buffer& out)
{
    if (out.cur != out.begin) out.stream.write(out.begin, out.cur - out.begin);
    out.cur = out.begin;
}

void make_room(output_buffer& out, std::size_t size)
{
    if (static_cast<std::size_t>(out.end - out.cur) < size) drain(out);
}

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

char* write_index(char* out, std::int32_t column)
{
    if (column < indexed_columns) {
        const auto& entry = column_text[column];
        std::memcpy(out, entry.data(), 8);
        return out + entry[7];
    }
    *out++ = ' ';
    out = std::to_chars(out, out + 10, column).ptr;
    *out++ = ':';
    return out;
}

// Bit i is set where p[i] is `byte`, for the 64 bytes at `p`.
std::uint64_t byte_mask(const char* p, unsigned char byte)
{
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        // Gathers the 8 high bits into one byte; the products never overlap.
        mask |= ((bytes_equal(load8(p + 8 * i), byte) >> 7) * 0x0102040810204080 >> 56) << (8 * i);
    }
    return mask;
}

// Converts the number at `p` as value number `column` of its line, with its
// index unless it is the label. Returns the end of the number, or nullptr
// where the stream's extraction fails.
const char* convert_value(const char* p, std::int32_t column, char*& cur, char* end, output_buffer& out)
{
    if (static_cast<std::size_t>(end - cur) < max_value_chars) {
        out.cur = cur;
        drain(out);
        cur = out.cur;
    }
    char* value = write_index(cur, column);
    const char* const number_end = convert_number(p, value);
    if (number_end != nullptr) cur = value;
    return number_end;
}

// The common case: words separated by spaces, each exactly one number. The
// words are found 64 bytes at a time ahead of their conversion, so that
// converting one need not wait for the end of the one before. Returns where
// a word that is not exactly one number begins (other white space, text,
// numbers glued together), for `convert_rest`, or nullptr at the line's end.
const char* convert_words(const char* p, const char* last, char*& cur, char* end, std::int32_t& column, output_buffer& out)
{
    std::uint64_t after_space = 1;  // the line's start counts as following one
    for (const char* window = p; window < last; window += 64) {
        std::uint64_t spaces = byte_mask(window, ' ');
        if (last - window < 64) spaces |= ~std::uint64_t{0} << (last - window);
        std::uint64_t starts = ~spaces & (spaces << 1 | after_space);
        after_space = spaces >> 63;
        for (; starts != 0; starts &= starts - 1) {
            const char* const word = window + std::countr_zero(starts);
            const char* const number_end = convert_value(word, column, cur, end, out);
            if (number_end == nullptr) return word;
            ++column;
            if (*number_end != ' ' && *number_end != '\n') return number_end;
        }
    }
    return nullptr;
}

// The rest of the line from `p`, by the stream's rules byte by byte: any
// white space between numbers, numbers glued together, the first text that
// is not a number ending the line.
void convert_rest(const char* p, const char* last, char*& cur, char* end, std::int32_t column, output_buffer& out)
{
    for (;; ++column) {
        while (p != last && is_space(*p)) ++p;
        if (p == last) return;
        p = convert_value(p, column, cur, end, out);
        if (p == nullptr) return;
    }
}

// Converts the line [p, last); *last is '\n' and padding follows it.
void convert_line(const char* p, const char* last, output_buffer& out)
{
    // Local copies: every byte written could alias `out`, so the compiler
    // would reload its members after each one.
    char* cur = out.cur;
    char* const end = out.end;
    std::int32_t column = 0;
    if (const char* const rest = convert_words(p, last, cur, end, column, out))
        convert_rest(rest, last, cur, end, column, out);
    out.cur = cur;
    make_room(out, 1);
    *out.cur++ = '\n';
}

// Where a batch of words stands: the output, the column of the next value,
// and how far the lines have been converted.
struct batch_state {
    char* cur;
    char* end;
    std::int32_t column;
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
// by one. When a word ends its line's common case, `convert_rest` takes the
// rest of that line.
void finish_batch(const word_batch& batch, batch_state& state)
{
    if (static_cast<std::size_t>(state.end - state.cur) < max_batch_chars) {
        state.out.cur = state.cur;
        drain(state.out);
        state.cur = state.out.cur;
    }
    // Local copies, kept in registers: `state` lives in memory, and every
    // value would wait for a store and a reload.
    char* text = state.cur;
    std::int32_t column = state.column;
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
        const char* const number_end = convert_value(word, column, text, state.end, state.out);
        column += number_end != nullptr;
        if (number_end == nullptr || !is_space(*number_end)) {
            const char* const rest = number_end == nullptr ? word : number_end;
            const auto line_end = static_cast<const char*>(std::memchr(rest, '\n', state.last + 1 - rest));
            convert_rest(rest, line_end, text, state.end, column, state.out);
            state.converted = line_end;  // its '\n' is a word still to come
            if (static_cast<std::size_t>(state.end - text) < max_batch_chars) {
                state.out.cur = text;
                drain(state.out);
                text = state.out.cur;
            }
        }
    }
    state.cur = text;
    state.column = column;
}

// Converts the lines in [p, last], *last being the last one's '\n', with
// the numbers converted in batches by the vector code. The words of all the
// lines, split at any white space, and their line breaks go into the batches
// in order, so that batches run across short lines. Each batch is started before the one before it is
// written, so that the vector code and the writing overlap.
void convert_lines_in_batches(const char* p, const char* last, output_buffer& out, const number_path& path)
{
    batch_state state{out.cur, out.end, 0, p, last, out};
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
    out.cur = state.cur;
}

// Converts the lines in [p, last], *last being the last one's '\n'.
void convert_lines(const char* p, const char* last, output_buffer& out, const number_path& path)
{
    if (path.convert_short_numbers != nullptr) {
        convert_lines_in_batches(p, last, out, path);
        return;
    }
    for (const char* line = p; line <= last;) {
        const auto line_end = static_cast<const char*>(std::memchr(line, '\n', last + 1 - line));
        convert_line(line, line_end, out);
        line = line_end + 1;
    }
}

// Hands everything converted so far to the operating system.
void hand_over(output_buffer& out)
{
    drain(out);
    out.stream.flush();
}

}  // namespace

void convert_stream(std::istream& input, std::ostream& output, const number_path& path)
{
    std::vector<char> block(block_size + line_padding);
    std::vector<char> written(output_size);
    output_buffer out{written.data(), written.data(), written.data() + written.size(), output};
    std::size_t filled = 0;     // bytes in block; a line without its end yet
    std::size_t searched = 0;   // of which this many are known to hold no '\n'
    while (output) {
        // Nothing buffered in the stream means the next read may wait.
        if (input.rdbuf()->in_avail() <= 0) hand_over(out);
        if (input.peek() == std::istream::traits_type::eof()) break;
        if (filled + line_padding == block.size()) block.resize(2 * block.size());
        const auto room = static_cast<std::streamsize>(block.size() - line_padding - filled);
        std::streamsize got = input.readsome(block.data() + filled, room);
        if (got == 0) {
            // A stream that cannot tell how much it holds (std::cin tied to
            // stdio, for one) gives nothing to readsome: take the character
            // that peek saw.
            input.read(block.data() + filled, 1);
            got = input.gcount();
        }
        filled += static_cast<std::size_t>(got);

        // The whole lines: up to the last '\n', which lies among the new bytes
        // if anywhere.
        const char* const end = block.data() + filled;
        const char* last_break = end;
        for (const char* p = end; p != block.data() + searched;)
            if (*--p == '\n') {
                last_break = p;
                break;
            }
        if (last_break != end) {
            convert_lines(block.data(), last_break, out, path);
            filled = end - (last_break + 1);
            std::memmove(block.data(), last_break + 1, filled);
        }
        searched = filled;
    }
    // A last line without a line break is still a line, unless a read error
    // cut it short.
    if (filled != 0 && !input.bad()) {
        block[filled] = '\n';
        convert_lines(block.data(), block.data() + filled, out, path);
    }
    hand_over(out);
}

void convert_line(std::string_view line, std::ostream& output, const number_path& path)
{
    std::vector<char> text(line.size() + line_padding, '\n');
    line.copy(text.data(), line.size());
    char bytes[std::max(max_batch_chars, max_value_chars)];
    output_buffer out{bytes, bytes, bytes + sizeof bytes, output};
    // A '\n' inside the line is white space, as a string stream over the
    // line reads it; only the line-by-line code reads it so.
    if (line.find('\n') == std::string_view::npos)
        convert_lines(text.data(), text.data() + line.size(), out, path);
    else
        convert_line(text.data(), text.data() + line.size(), out);
    hand_over(out);
}

void convert_stream(std::istream& input, std::ostream& output) { convert_stream(input, output, best_number_path()); }

void convert_line(std::string_view line, std::ostream& output) { convert_line(line, output, best_number_path()); }

}  // namespace sparsify
