#include "row_conversion.hpp"

#include "exact_number.hpp"
#include "fast_number.hpp"
#include "vector_number.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

// Room for eight values at least, however small the blocks.
constexpr std::size_t output_size = std::max(block_size, 8 * max_value_chars);

// Whether the common numbers are converted eight at a time.
bool use_vectors = vector_numbers_available();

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

// Bit i is set where p[i] is a space, for the 64 bytes at `p`.
std::uint64_t space_mask(const char* p)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t mask = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t x = load8(p + 8 * i) ^ 0x2020202020202020;  // spaces become zero bytes
        const std::uint64_t zero_bytes = ~(((x & low7) + low7) | x | low7);  // their high bits, exactly
        // Gathers the 8 high bits into one byte; the products never overlap.
        mask |= ((zero_bytes >> 7) * 0x0102040810204080 >> 56) << (8 * i);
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
        std::uint64_t spaces = space_mask(window);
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

// Converts the numbers at `words[0..count)` (count at most 8), as
// `convert_words` does: the ones `convert_eight_numbers` settles from its
// results, the others one by one. Words more than 10 characters apart on
// average are mostly too long for it, and all go one by one.
const char* convert_eight(const char* words[8], int count, char*& cur, char* end, std::int32_t& column, output_buffer& out)
{
    eight_numbers numbers;
    numbers.settled = 0;
    if (words[count - 1] - words[0] <= 10 * (count - 1)) {
        for (int i = count; i < 8; ++i) words[i] = words[0];  // read, not written
        convert_eight_numbers(words, numbers);
    }
    if (static_cast<std::size_t>(end - cur) < 8 * max_value_chars) {
        out.cur = cur;
        drain(out);
        cur = out.cur;
    }
    // A local copy, kept in a register: `cur` itself may live in memory,
    // and every value would wait for its store and reload.
    char* text = cur;
    for (int i = 0; i < count; ++i) {
        if (numbers.settled >> i & 1) {
            text = write_index(text, column++);
            *text = '-';
            text += numbers.negative >> i & 1;
            store8(text, numbers.text[i]);
            text += numbers.written[i];
            continue;
        }
        cur = text;
        const char* const number_end = convert_value(words[i], column, cur, end, out);
        text = cur;
        if (number_end == nullptr) return words[i];
        ++column;
        if (*number_end != ' ' && *number_end != '\n') return number_end;
    }
    cur = text;
    return nullptr;
}

// `convert_words` with the numbers converted eight at a time.
const char* convert_words_by_eight(const char* p, const char* last, char*& cur, char* end, std::int32_t& column, output_buffer& out)
{
    const char* words[64 + 8];
    int count = 0;
    std::uint64_t after_space = 1;
    for (const char* window = p; window < last; window += 64) {
        std::uint64_t spaces = space_mask(window);
        if (last - window < 64) spaces |= ~std::uint64_t{0} << (last - window);
        for (std::uint64_t starts = ~spaces & (spaces << 1 | after_space); starts != 0; starts &= starts - 1)
            words[count++] = window + std::countr_zero(starts);
        after_space = spaces >> 63;
        int done = 0;
        for (; count - done >= 8; done += 8)
            if (const char* const rest = convert_eight(words + done, 8, cur, end, column, out)) return rest;
        std::copy(words + done, words + count, words);
        count -= done;
    }
    return count == 0 ? nullptr : convert_eight(words, count, cur, end, column, out);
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
    const char* const rest = use_vectors ? convert_words_by_eight(p, last, cur, end, column, out)
                                         : convert_words(p, last, cur, end, column, out);
    if (rest != nullptr)
        convert_rest(rest, last, cur, end, column, out);
    out.cur = cur;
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
    if (filled != 0 && !input.bad()) {
        block[filled] = '\n';
        convert_line(block.data(), block.data() + filled, out);
    }
    hand_over(out);
}

void convert_line(std::string_view line, std::ostream& output)
{
    std::vector<char> text(line.size() + line_padding, '\n');
    line.copy(text.data(), line.size());
    char bytes[output_size < 1024 ? output_size : 1024];
    output_buffer out{bytes, bytes, bytes + sizeof bytes, output};
    convert_line(text.data(), text.data() + line.size(), out);
    hand_over(out);
}

bool use_vector_numbers(bool use)
{
    if (use && !vector_numbers_available()) return false;
    use_vectors = use;
    return true;
}
