#pragma once

// The fast path from a number's text to its output text, working on the
// text's decimal digits without a binary double.
//
// Contract: `convert_number` reads one number the way `istream >> double`
// does and writes it the way `ostream << double` does at precision 6, byte
// for byte. It settles, from the digits alone, every number with at most 19
// significant digits whose leading digit lies between 10^-300 and 10^300,
// except when the digits after the 6th lie within the double's rounding error
// of a rounding tie ("...5000..."). An exact tie with an exponent within
// 10^+-22 is settled by the correctly rounded double (one multiplication or
// division) and an exact integer comparison with it, where the compiler has
// 128-bit integers. Every other case goes to the exact path (`write_exact`).
//
// Why the digits suffice: the double nearest to a decimal with n significant
// digits lies within 10^n / 2^53 units of its last digit. Unless a rounding
// tie at the 6th digit lies that close, rounding the decimal and rounding the
// double to 6 digits agree.

#include "numbers/number_grammar.hpp"
#include "numbers/padded_text.hpp"

#include <cstdint>
#include <cstring>

namespace sparsify {

// The margin of every path that rounds a decimal's text. The double nearest
// to a decimal with n significant digits lies within 10^n / 2^53 units of its
// last digit: `rounding_error[n]`, rounded up. Up to 15 digits that is under
// one unit, so the decimal's digits decide alone but on an exact tie, and
// the table holds 0; at 17 digits it is under 12 units of the 17th.
inline constexpr std::uint64_t rounding_error[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 12, 112, 1111};

// The same margin for the paths that round a decimal of at most 17
// significant digits at the 6th by its 7th and 8th digits alone: the dropped
// part lies near a half, where 12 units of the 17th digit could carry the
// double across it, only when those two digits read "49" or "50". Such a
// number is left to a path that looks at all its digits; the vector paths
// test the same two pairs lane by lane.
inline constexpr char below_half[2] = {'4', '9'};
inline constexpr char above_half[2] = {'5', '0'};

constexpr bool near_half(char dropped, char following)
{
    // Branches, not bit operations: the digit path rarely meets a half, and
    // its hot loop keeps its registers for the common case.
    return (dropped == below_half[0] && following == below_half[1]) || (dropped == above_half[0] && following == above_half[1]);
}

// "00" to "99", for writing two digits at a time.
inline constexpr char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `convert_number` for the numbers that the inline cases below leave.
const char* convert_other_number(const char* p, char*& out);

// For a plain decimal whose 7 significant digits, from `first_digit` to `end`
// with perhaps a '.' among them, end in a 5 and scale by 10^exponent: 1 when
// the nearest double rounds up at 6 digits, 0 when down, -1 when that cannot
// be told here.
int plain_tie_rounds_up(const char* first_digit, const char* end, int exponent);

// Plain decimals ("-3.141593", "0.0123", "12.5") are rounded on their text:
// copied, cut after the 6th significant digit, the last kept digit raised by
// one when the dropped digits are more than half. A copy of the digit path's
// rounding (`round_to_six`) made for speed: the most common numbers of a
// table would otherwise be read into an integer and written back; its
// margin is `near_half`, and its ties go to the same decision
// (`plain_tie_rounds_up`). The cases this does not
// settle (an exponent, a carry through all the digits, a dropped part at or
// near a half, a result in scientific notation) return nullptr for the digit
// path.
//   p: the number's first character; integer: its first digit, followed by
//   1 to 6 digits and a '.'; out: where to write.
inline const char* convert_plain_decimal(const char* p, const char* integer, int integer_digits, char*& out)
{
    const char* const fraction = integer + integer_digits + 1;
    int fraction_digits = digit_run(fraction);
    if (fraction_digits == 8) {
        fraction_digits += digit_run(fraction + 8);
        if (fraction_digits == 16) return nullptr;
    }
    const char* const end = fraction + fraction_digits;
    if (*end == 'e' || *end == 'E') return nullptr;

    // The first significant digit, and the exponent of the result.
    const char* first_digit = integer;
    if (*integer == '0') {
        if (integer_digits != 1) return nullptr;
        int zeros = 0;
        while (zeros < fraction_digits && fraction[zeros] == '0') ++zeros;
        if (zeros == fraction_digits || zeros > 3) return nullptr;  // zero, or 1e-05 and below
        first_digit = fraction + zeros;
    }
    const bool integer_is_zero = first_digit != integer;
    const long significant = (end - first_digit) - (integer_is_zero ? 0 : 1);  // less the point
    if (significant > 17) return nullptr;

    const char* const text = *p == '-' ? p : integer;  // a '+' is not written
    const char* cut = end;
    bool round_up = false;
    if (significant > 6) {
        // The 7th significant digit, one further on when the point is among
        // the first 6, and past the point when it follows the 6th. Told from
        // the count of integer digits, not by reading the byte at `cut`: the
        // loads of the digits would otherwise wait for that one.
        cut = first_digit + 6 + (!integer_is_zero & (integer_digits < 6));
        const char* const next = cut + (!integer_is_zero & (integer_digits == 6));
        const char digit = *next;
        round_up = digit >= '5';
        // Near a half (`near_half`) the digits cannot decide; on an exact
        // half, the double can.
        const char following = next[1];  // a digit, or what follows the number
        const bool tie = digit == '5' && next + 1 == end;
        if (tie | near_half(digit, following)) {
            if (!tie) return nullptr;
            const int up = plain_tie_rounds_up(first_digit, end, static_cast<int>(fraction - end));
            if (up < 0) return nullptr;
            round_up = up == 1;
        }
    }
    const long length = cut - text;
    std::memcpy(out, text, 24);
    if (round_up & (out[length - 1] == '9')) {
        // A carry through nines: "3.199996" becomes "3.200000", then "3.2".
        long i = length - 1;
        for (; i >= 0 && (out[i] == '9' || out[i] == '.'); --i)
            if (out[i] == '9') out[i] = '0';
        if (i < 0 || out[i] == '-') return nullptr;  // all nines: one digit more, maybe 1e+06
        ++out[i];
    } else {
        out[length - 1] = static_cast<char>(out[length - 1] + round_up);
    }
    char* last = out + length - 1;
    if (cut > integer + integer_digits) {
        // The fraction loses its trailing zeros, and the point with them.
        while (*last == '0') --last;
        last -= *last == '.';
    }
    out = last + 1;
    return end;
}

// Converts the number at `p`, in a line followed as `line_padding` says, and
// writes it at `out`, advancing `out`. Returns the end of the number's text,
// or nullptr where the stream's extraction fails: no number there, an
// exponent without digits, or a value beyond the range of a double. `out`
// needs room for `max_number_chars` (exact_number.hpp).
inline const char* convert_number(const char* p, char*& out)
{
    const char* const integer = p + (*p == '-' || *p == '+');
    const int run = digit_run(integer);
    if (run != 0 && run <= 6) {
        const char next = integer[run];
        if (next == '.') {
            if (const char* const end = convert_plain_decimal(p, integer, run, out)) return end;
        } else if ((next | 0x20) != 'e' && (*integer != '0' || run == 1)) {
            // A short integer is written as it stands, less a '+'.
            const char* const text = *p == '-' ? p : integer;
            store8(out, load8(text));
            out += integer + run - text;
            return integer + run;
        }
    }
    return convert_other_number(p, out);
}

}  // namespace sparsify
