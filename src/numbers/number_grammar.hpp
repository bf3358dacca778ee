#pragma once

// The one grammar of a number that both programs read:
//   [sign] digits with at most one point ['e' or 'E' [sign] digits]
// with a digit before the exponent (on either side of the point) and one
// after the 'e'. `istream >> double` reads the longest prefix of a word
// that it can grow into such a number, and fails where that prefix is not
// whole; a table's field is a number when all of it is one.
//
// It is read in three forms, which the tests hold to each other:
// - `read_number`, over text that ends either at a byte the grammar cannot
//   take (a padded line) or where a field ends, telling a caller of its
//   own what it meets (the digit path gathers the digits, the whole-field
//   check nothing, `number_magnitude` the place of the first nonzero one);
// - `take_number_character`, a byte at a time, for a number whose text
//   arrives in pieces;
// - `is_number_character`, the bytes any number may hold.
// The vector paths (and the marks of plain numbers at --precision=keep,
// field_scan.hpp) test the same shapes lane by lane, and only for the
// common numbers; what they leave comes back here.

#include "numbers/padded_text.hpp"

#include <cstdint>
#include <string_view>

namespace sparsify {

// What may change from one text to another: the decimal point (',' in many
// tables), as fast_float's parse_options has it.
struct number_format {
    char point = '.';
};

// An explicit exponent stops growing once it reaches this, at most ten
// times beyond it. The runs of digits beside it are counted exactly, and
// their counts, below 2^59 in any text a machine holds, can neither bring a
// capped exponent back near the range of a double (its value still reads
// as zero or overflows) nor overflow an int64 when added to it.
inline constexpr std::int64_t exponent_cap = std::int64_t{1} << 59;

constexpr bool is_sign(char c) { return c == '-' || c == '+'; }
constexpr bool is_exponent_mark(char c) { return c == 'e' || c == 'E'; }

// The end of a padded line's text: the number ends at the first byte the
// grammar does not take, which the line's '\n' guarantees, so no step needs
// to compare with an end.
struct padded_end {};

constexpr bool at_end(const char*, padded_end) { return false; }
constexpr bool at_end(const char* p, const char* end) { return p == end; }

// The end of the run of digits at `p`.
SPARSIFY_ALWAYS_INLINE const char* skip_digits(const char* p, padded_end)
{
    for (;; p += 8) {
        const int run = digit_run(p);
        if (run < 8) return p + run;
    }
}
inline const char* skip_digits(const char* p, const char* end)
{
    while (p != end && is_digit(*p)) ++p;
    return p;
}

// Reads the number at `p` by the grammar, up to `end` at the most (a
// `padded_end` or a pointer), and tells `digits` what it meets:
//   digits.sign(negative)           when there is a sign;
//   digits.integer(p, end)          the digits before the point start at p:
//                                   it returns the end of their run;
//   digits.fraction(p, end)         the same after the point;
//   digits.exponent(value)          the explicit exponent, signed, capped.
// Returns the end of the number, or nullptr where the grammar fails there:
// no digit before the exponent, or none after the 'e'.
template <typename End, typename Digits>
SPARSIFY_ALWAYS_INLINE const char* read_number(const char* p, End end, number_format format, Digits& digits)
{
    if (!at_end(p, end) && is_sign(*p)) {
        digits.sign(*p == '-');
        ++p;
    }
    const char* const integer = p;
    p = digits.integer(p, end);
    bool has_digit = p != integer;
    if (!at_end(p, end) && *p == format.point) {
        const char* const fraction = ++p;
        p = digits.fraction(p, end);
        has_digit |= p != fraction;
    }
    if (!has_digit) return nullptr;
    if (!at_end(p, end) && is_exponent_mark(*p)) {
        ++p;
        bool negative = false;
        if (!at_end(p, end) && is_sign(*p)) {
            negative = *p == '-';
            ++p;
        }
        const char* const exponent_digits = p;
        std::int64_t exponent = 0;
        for (; !at_end(p, end) && is_digit(*p); ++p)
            if (exponent < exponent_cap) exponent = exponent * 10 + (*p - '0');
        if (p == exponent_digits) return nullptr;
        digits.exponent(negative ? -exponent : exponent);
    }
    return p;
}

// A reader of `read_number` that only wants the grammar's verdict.
struct grammar_only {
    constexpr void sign(bool) {}
    template <typename End>
    const char* integer(const char* p, End end) { return skip_digits(p, end); }
    template <typename End>
    const char* fraction(const char* p, End end) { return skip_digits(p, end); }
    constexpr void exponent(std::int64_t) {}
};

// Whether all of `text` is one number.
inline bool is_whole_number_text(std::string_view text, number_format format)
{
    const char* const end = text.data() + text.size();
    grammar_only verdict;
    const char* const number_end = read_number(text.data(), end, format, verdict);
    return number_end != nullptr && number_end == end;
}

// The decimal exponent of a number's first nonzero digit, and whether it
// has none.
struct magnitude {
    std::int64_t leading;
    bool zero;
};

// The magnitude of `text`, all of it one number (`is_whole_number_text`).
// Within the grammar's cap: far past a double's range, the exact value no
// longer matters, only its side.
inline magnitude number_magnitude(std::string_view text, number_format format)
{
    struct magnitude_reading {
        std::int64_t integer_digits = 0;  // from the first nonzero digit on
        std::int64_t zeros = 0;           // after the point, before the first nonzero digit
        std::int64_t explicit_exponent = 0;
        bool nonzero = false;

        void sign(bool) {}
        const char* integer(const char* p, const char* end)
        {
            while (p != end && *p == '0') ++p;
            const char* const digits_end = skip_digits(p, end);
            integer_digits = digits_end - p;
            nonzero = integer_digits != 0;
            return digits_end;
        }
        const char* fraction(const char* p, const char* end)
        {
            const char* const fraction = p;
            if (!nonzero) {
                while (p != end && *p == '0') ++p;
                zeros = p - fraction;
                nonzero = p != end && is_digit(*p);
            }
            return skip_digits(p, end);
        }
        void exponent(std::int64_t value) { explicit_exponent = value; }
    } reading;
    read_number(text.data(), text.data() + text.size(), format, reading);
    if (!reading.nonzero) return {0, true};
    const std::int64_t leading = reading.integer_digits > 0 ? reading.integer_digits - 1 : -reading.zeros - 1;
    return {leading + reading.explicit_exponent, false};
}

// The bytes that a number's text may hold with '.' as its point: digits,
// the point, an exponent, signs. Any other byte ends a number, and no
// number starts at it.
constexpr bool is_number_character(char c) { return is_digit(c) || c == '.' || is_exponent_mark(c) || is_sign(c); }

// The grammar a byte at a time, for a number whose text arrives in pieces
// (the last word of a block, which the next block may go on). The reading
// takes bytes while the grammar lets it; the first it does not take ends the
// number, and the next number starts there. A number is whole when it has a
// digit before any exponent, and one after an exponent; `read_number` fails
// on any other.
struct number_reading {
    bool started = false;          // a byte has been taken
    bool digits = false;           // before any exponent
    bool point = false;
    bool exponent = false;
    bool exponent_digits = false;
    bool after_exponent = false;   // the last byte taken was the 'e': a sign may follow
};

// Takes `c` into `reading` where the grammar lets it; returns whether it did.
constexpr bool take_number_character(number_reading& reading, char c, number_format format = {})
{
    const bool after_exponent = reading.after_exponent;
    reading.after_exponent = false;
    if (is_digit(c)) {
        (reading.exponent ? reading.exponent_digits : reading.digits) = true;
    } else if (is_sign(c)) {
        if (reading.started && !after_exponent) return false;
    } else if (c == format.point) {
        if (reading.point || reading.exponent) return false;
        reading.point = true;
    } else if (is_exponent_mark(c)) {
        if (reading.exponent || !reading.digits) return false;
        reading.exponent = reading.after_exponent = true;
    } else {
        return false;
    }
    reading.started = true;
    return true;
}

constexpr bool is_whole_number(const number_reading& reading) { return reading.digits && reading.exponent == reading.exponent_digits; }

}  // namespace sparsify
