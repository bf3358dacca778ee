// The batch path that every processor runs, under the contract of
// vector_number.hpp: it settles only words of the kinds listed there, and
// writes for them the bytes of the digit path (digit_number.hpp), whose code
// it runs, with the plain integers of portable C++.
//
// One number at a time, the digit path mispredicts its first branch, integer
// or decimal, on tables that mix the two. Here the words of a batch are all
// first read as integers would be, without a branch on their text, and
// those that go on with a point are listed; the list then goes through the
// digit path's plain decimals in a loop of its own, where that branch no
// longer changes from one word to the next. Endian-safe: bytes are read
// with load8, the first character the lowest.

#include "paths/portable/portable_path.hpp"
#include "paths/vector_number.hpp"

#include "paths/field_scan.hpp"

#include "numbers/digit_number.hpp"
#include "numbers/padded_text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace sparsify::portable {
namespace {

// The marks of the 64 bytes at `window`, 8 bytes at a time.
window_marks find_marks(const char* window)
{
    std::uint64_t blanks = 0;
    std::uint64_t breaks = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t chars = load8(window + 8 * i);
        blanks |= gather_high_bits(blank_bytes(chars)) << (8 * i);
        breaks |= gather_high_bits(bytes_equal(chars, '\n')) << (8 * i);
    }
    return {blanks, breaks};
}

// The plain decimals the contract lets a batch settle, of those the digit
// path converted (`end` not null): a digit after the point, white space
// after the number, and either at most 8 characters after the sign (the
// digit path leaves the ones below "0.0001"), or 7 significant digits in the
// first 8 (a nonzero integer part, a point among them) going on with digits
// (the digit path leaves more than 17 significant digits, and those near a
// half).
bool settles_decimal(const char* integer, const char* point, const char* end)
{
    return end != nullptr && is_digit(point[1]) && is_space(*end) && (end - integer <= 8 || *integer != '0');
}

// The bytes of the 64 at `window` that the search for fields tells apart, 8
// at a time.
[[gnu::always_inline]] inline field_marks find_field_marks(const char* window, char delimiter)
{
    field_marks marks{};
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t chars = load8(window + 8 * i);
        const auto is = [chars](char c) { return gather_high_bits(bytes_equal(chars, static_cast<unsigned char>(c))); };
        const int shift = 8 * i;
        const std::uint64_t break_bytes = bytes_equal(chars, '\n');
        marks.delimiters |= is(delimiter) << shift;
        marks.breaks |= gather_high_bits(break_bytes) << shift;
        // Quotes, blanks and the other controls all lie below '#', where
        // numbers and delimiters have only the '\n': most words have none.
        if ((~bytes_at_least(chars, '#') & 0x8080808080808080 & ~break_bytes) != 0) {
            marks.quotes |= is('"') << shift;
            marks.blanks |= (is(' ') | is('\t')) << shift;
            marks.others |= (is('\v') | is('\f')) << shift;
            marks.returns |= is('\r') << shift;
        }
        marks.digits |= gather_high_bits(digit_bytes(chars)) << shift;
        marks.zeros |= is('0') << shift;
        marks.points |= is('.') << shift;
        marks.signs |= (is('+') | is('-')) << shift;
    }
    return marks;
}

// The 64 bytes at `window`, stored at `view` with ' ' and `glue` in place.
[[gnu::always_inline]] inline void store_view(const char* window, char* view, std::uint64_t spaces, std::uint64_t glued)
{
    std::memcpy(view, window, window_size);
    for (; spaces != 0; spaces &= spaces - 1) view[std::countr_zero(spaces)] = ' ';
    for (; glued != 0; glued &= glued - 1) view[std::countr_zero(glued)] = glue;
}

}  // namespace

bool available() { return true; }

int find_words(word_scan& scan, const char* last, const char** words, int wanted)
{
    return scan_words(scan, last, words, wanted, [](const char* window) { return find_marks(window); },
                      [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

int find_fields(field_scan& scan, const char* last, const char** fields, int wanted)
{
    return scan_fields_as_asked(
        scan, last, fields, wanted, [](const char* window, char delimiter) { return find_field_marks(window, delimiter); },
        [](const char* window, char* view, std::uint64_t spaces, std::uint64_t glued) { store_view(window, view, spaces, glued); },
        [](const char** next, const char* window, std::uint64_t events) { store_positions(next, window, events); });
}

namespace {

// Flags of 0 or 1, one a byte, as bits.
std::uint32_t flag_bits(const std::uint8_t (&flags)[max_short_numbers])
{
    std::uint32_t bits = 0;
    for (int i = 0; i < max_short_numbers; i += 8)
        bits |= static_cast<std::uint32_t>(gather_high_bits(load8(reinterpret_cast<const char*>(flags + i)) << 7)) << i;
    return bits;
}

}  // namespace

void convert_short_numbers(const char* const* words, int count, short_numbers& result)
{
    // A byte per word, not bits: bits gathered in the loop would hold it up
    // at each word, through memory where registers run short.
    std::uint8_t negative[max_short_numbers] = {};
    std::uint8_t settled[max_short_numbers] = {};
    std::uint8_t breaks[max_short_numbers] = {};
    // The words that go on with a point: where their digits start, how many
    // come before the point, and their place in the batch.
    const char* decimal_starts[max_short_numbers];
    int decimal_runs[max_short_numbers];
    int decimal_places[max_short_numbers];
    int decimal_count = 0;
    for (int i = 0; i < count; ++i) {
        const char* const word = words[i];
        const bool minus = *word == '-';
        breaks[i] = *word == '\n';
        const char* const integer = word + (minus | (*word == '+'));
        const int run = digit_run(integer);
        const char next = integer[run];
        // 1 to 6 digits, no leading zero but in "0" itself: tested with &
        // and |, not && and ||, which would branch on each word's text.
        const bool digits_ok = (static_cast<unsigned>(run - 1) < 6) & ((*integer != '0') | (run == 1));
        // A short integer is written as it stands, less its sign.
        result.text[i] = load8(integer);
        result.written[i] = static_cast<std::uint8_t>(run);
        negative[i] = minus;
        settled[i] = digits_ok & is_space(next);
        decimal_starts[decimal_count] = integer;
        decimal_runs[decimal_count] = run;
        decimal_places[decimal_count] = i;
        decimal_count += digits_ok & (next == '.');
    }
    for (int j = 0; j < decimal_count; ++j) {
        const char* const integer = decimal_starts[j];
        char text[32];  // convert_plain_decimal copies 24 bytes
        store8(text, 0);  // read below even where nothing is written
        char* out = text;
        // From the digits on, so that no sign is written.
        const int run = decimal_runs[j];
        const char* const end = convert_plain_decimal(integer, integer, run, out);
        const int i = decimal_places[j];
        result.text[i] = load8(text);
        result.written[i] = static_cast<std::uint8_t>(out - text);
        settled[i] = settles_decimal(integer, integer + run, end);
    }
    result.negative = flag_bits(negative);
    result.settled = flag_bits(settled);
    result.breaks = flag_bits(breaks);
}

}  // namespace sparsify::portable
