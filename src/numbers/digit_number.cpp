// The digit path behind `convert_number`: the numbers its inline cases leave
// (exponents, long integers, leading zeros, ties) are read into at most 19
// significant digits and a decimal exponent, rounded to 6 digits there, and
// written in %.6g's notation. What the digits cannot settle goes on to
// `write_exact`.

#include "numbers/digit_number.hpp"

#include "numbers/exact_number.hpp"

#include <cstdint>
#include <cstring>

namespace sparsify {
namespace {

constexpr std::uint64_t power_of_ten[20] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL,
    1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL,
    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL};

// The fast path stays well inside the normal doubles: no overflow, no
// subnormal with fewer digits.
constexpr int fast_exponent_limit = 300;

// A number's text as the stream reads it: value = digits * 10^exponent.
struct decimal {
    std::uint64_t digits = 0;  // the first 19 significant digits at most
    int count = 0;             // how many of them
    std::int64_t exponent = 0;
    bool negative = false;
    bool truncated = false;  // a nonzero digit after the 19th was dropped
};

// The value of the first `count` (1 to 8) digits at `p`: the bytes are moved
// up so that the ones below become leading zeros, then combined pairwise.
// This is fast_float's parse of eight digits at a time, whose constants it
// shares, widened to fewer digits by the first shift.
std::uint64_t digits_value(const char* p, int count)
{
    std::uint64_t word = (load8(p) - 0x3030303030303030) << (8 * (8 - count));
    word = word * 10 + (word >> 8);
    constexpr std::uint64_t low_bytes = 0x000000FF000000FF;
    return ((word & low_bytes) * (100 + (1000000ULL << 32)) + ((word >> 16) & low_bytes) * (1 + (10000ULL << 32))) >> 32;
}

// Takes a run of digits longer than 7, or past the 19th digit, into `d`.
const char* take_long_digits(const char* p, decimal& d, bool fraction)
{
    for (;; p += 8) {
        const int run = digit_run(p);
        for (int i = 0; i < run; ++i) {
            if (d.count < 19) {
                d.digits = d.digits * 10 + static_cast<unsigned>(p[i] - '0');
                ++d.count;
                d.exponent -= fraction;
            } else {
                d.exponent += !fraction;
                d.truncated |= p[i] != '0';
            }
        }
        if (run < 8) return p + run;
    }
}

// Takes the run of digits at `p` into `d`, as integer digits or, when
// `fraction`, as digits after the point. Returns the end of the run.
SPARSIFY_ALWAYS_INLINE const char* take_digits(const char* p, decimal& d, bool fraction)
{
    const int run = digit_run(p);
    if (run == 8 || d.count + run > 19) return take_long_digits(p, d, fraction);
    if (run != 0) d.digits = d.digits * power_of_ten[run] + digits_value(p, run);
    d.count += run;
    if (fraction) d.exponent -= run;
    return p + run;
}

const char* skip_zeros(const char* p)
{
    while (*p == '0') ++p;
    return p;
}

// The digit path's reader of the number grammar (number_grammar.hpp):
// the sign, the first 19 significant digits and the exponent of the last.
struct decimal_reading {
    decimal& d;

    void sign(bool negative) { d.negative = negative; }
    SPARSIFY_ALWAYS_INLINE const char* integer(const char* p, padded_end) { return take_digits(skip_zeros(p), d, false); }
    SPARSIFY_ALWAYS_INLINE const char* fraction(const char* p, padded_end)
    {
        if (d.count == 0) {
            const char* const digits = skip_zeros(p);
            d.exponent -= digits - p;
            p = digits;
        }
        return take_digits(p, d, true);
    }
    void exponent(std::int64_t value) { d.exponent += value; }
};

// Reads the number at `p` of a padded line into `d`. Returns the end of the
// number, or nullptr where the stream's extraction fails: no digit before
// the exponent, or no digit after the 'e'.
const char* read_decimal(const char* p, decimal& d)
{
    decimal_reading reading{d};
    return read_number(p, padded_end{}, number_format{}, reading);
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 uint128;

constexpr double exact_power_of_ten[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

uint128 power_of_five(int k)
{
    uint128 result = 1;
    while (k-- > 0) result *= 5;
    return result;
}

// Compares a * 2^shift with b: -1, 0 or 1.
int compare_shifted(uint128 a, int shift, uint128 b)
{
    if (shift >= 0)
        a <<= shift;
    else
        b <<= -shift;
    return (a > b) - (a < b);
}

// For a tie tie_digits * 10^exponent (|exponent| <= 22, tie_digits < 2^53):
// whether the nearest double lies above it (1), below it (-1) or on it (0).
// Clinger: both operands are exact doubles, so one IEEE operation gives the
// correctly rounded value, the one the stream reads. Comparing that double
// with the decimal is then exact integer arithmetic.
int nearest_double_side(std::uint64_t tie_digits, int exponent)
{
    const double value = exponent >= 0 ? static_cast<double>(tie_digits) * exact_power_of_ten[exponent]
                                       : static_cast<double>(tie_digits) / exact_power_of_ten[-exponent];
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint128 mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binary_exponent = static_cast<int>(bits >> 52) - 1075;  // value = mantissa * 2^binary_exponent
    if (exponent >= 0)  // mantissa * 2^e against tie_digits * 5^j * 2^j
        return compare_shifted(mantissa, binary_exponent - exponent, tie_digits * power_of_five(exponent));
    // mantissa * 2^e against tie_digits * 5^-k * 2^-k: both sides times 10^k.
    return compare_shifted(mantissa * power_of_five(-exponent), binary_exponent - exponent, tie_digits);
}
#endif

// The one decision on a tie at the 6th digit that the text holds exactly,
// tie_digits * 10^exponent (7 significant digits, the last a 5): 1 when the
// nearest double rounds up at 6 digits, 0 when down, -1 when that cannot be
// told here. The vector kernel's `tie_rounds_up` (generic_number.hpp) makes
// the same decision lane by lane, by a fused multiply in place of the
// integer comparison. Out of line: an exact tie is rare, and inlined here
// it costs the digit path registers in the common case.
[[gnu::noinline]] int tie_rounds_up(std::uint64_t tie_digits, int exponent)
{
#if defined(__SIZEOF_INT128__)
    if (exponent < -22 || exponent > 22) return -1;
    // When the double is the tie itself, the even neighbour wins.
    const int side = nearest_double_side(tie_digits, exponent);
    return side > 0 || (side == 0 && tie_digits / 10 % 2 == 1);
#else
    (void)tie_digits, (void)exponent;
    return -1;
#endif
}

// Rounds the digits to at most 6 significant digits, as the double nearest to
// them rounds at 6 digits. Returns false when only the exact path can tell.
// The plain decimals round on their text instead (`convert_plain_decimal`),
// and the vector paths in lanes: the same decision, the margin of each
// (`rounding_error` here, `near_half` there) wide enough for the digits it
// sees, the tie decided by `tie_rounds_up`; the sweep test holds all of
// them to each other and to the exact path.
// On success `head` holds the rounded digits and `count`, `exponent` change
// to match; `exponent` stays the exponent of the last digit. The digits'
// exponent must lie within the fast path's range.
bool round_to_six(const decimal& d, std::uint64_t& head, int& count, int& exponent)
{
    head = d.digits;
    count = d.count;
    exponent = static_cast<int>(d.exponent);
    if (count <= 6) return true;
    const int dropped = count - 6;
    const std::uint64_t unit = power_of_ten[dropped];
    head = d.digits / unit;
    const std::uint64_t tail = d.digits - head * unit;
    const std::uint64_t half = unit / 2;
    const std::uint64_t error = rounding_error[count];  // within it of the half, only the double can tell
    count = 6;
    exponent += dropped;
    bool round_up;
    if (tail > half + error) {
        round_up = true;
    } else if (tail + error < half) {
        round_up = false;
    } else if (tail != half) {
        return false;
    } else {
        const int up = tie_rounds_up(head * 10 + 5, exponent - 1);
        if (up < 0) return false;
        round_up = up == 1;
    }
    if (round_up && ++head == power_of_ten[6]) {  // 9999995 becomes 1e+07
        head = power_of_ten[5];
        ++exponent;
    }
    return true;
}

// Writes `digits` (nonzero, `count` decimal digits, at most 6) times
// 10^exponent the way %.6g does: plain notation for a decimal exponent from
// -4 to 5, scientific otherwise; no trailing zeros in the fraction.
char* write_rounded(char* out, bool negative, std::uint64_t digits, int count, int exponent)
{
    // As six digits padded with zeros ("25" becomes "250000"), in a register:
    // a byte store followed by a wider load of the same bytes would stall.
    const auto six = static_cast<unsigned>(digits * power_of_ten[6 - count]);
    const auto pair = [](unsigned value) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(digit_pairs[2 * value])) |
               static_cast<std::uint64_t>(static_cast<unsigned char>(digit_pairs[2 * value + 1])) << 8;
    };
    const std::uint64_t text = pair(six / 10000) | pair(six / 100 % 100) << 16 | pair(six % 100) << 32 | 0x3030ULL << 48;
    // Significant length: up to the last byte that is not '0'.
    const int length = 8 - std::countl_zero(text ^ 0x3030303030303030) / 8;
    const int leading = exponent + count - 1;  // decimal exponent of the first digit

    *out = '-';
    out += negative;
    if (leading >= 0 && leading < 6) {
        store8(out, text);
        if (length <= leading + 1) return out + leading + 1;  // an integer
        out[leading + 1] = '.';
        store8(out + leading + 2, text >> (8 * (leading + 1)));
        return out + length + 1;
    }
    if (leading < 0 && leading >= -4) {
        std::memcpy(out, "0.000000", 8);  // "0." and the zeros after the point
        store8(out + 1 - leading, text);
        return out + 1 - leading + length;
    }
    out[0] = static_cast<char>(text & 0xFF);
    out[1] = '.';
    store8(out + 2, text >> 8);
    out += length == 1 ? 1 : length + 1;
    *out++ = 'e';
    *out++ = leading < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(leading < 0 ? -leading : leading);
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(out, digit_pairs + magnitude % 100 * 2, 2);
    return out + 2;
}

}  // namespace

int plain_tie_rounds_up(const char* first_digit, const char* end, int exponent)
{
    std::uint64_t digits = 0;
    for (const char* p = first_digit; p != end; ++p)
        if (*p != '.') digits = digits * 10 + static_cast<unsigned>(*p - '0');
    return tie_rounds_up(digits, exponent);
}

const char* convert_other_number(const char* p, char*& out)
{
    const char* const first = p;
    decimal d;
    const char* const end = read_decimal(p, d);
    if (end == nullptr) return nullptr;
    if (d.digits == 0 && !d.truncated) {
        // Zero, whatever its exponent, with its sign.
        *out = '-';
        out += d.negative;
        *out++ = '0';
        return end;
    }
    const std::int64_t leading = d.exponent + d.count - 1;
    std::uint64_t head;
    int count;
    int exponent;
    if (!d.truncated && leading > -fast_exponent_limit && leading < fast_exponent_limit &&
        round_to_six(d, head, count, exponent)) {
        out = write_rounded(out, d.negative, head, count, exponent);
        return end;
    }
    char* const written = write_exact(first, end, leading, out);
    if (written == nullptr) return nullptr;
    out = written;
    return end;
}

}  // namespace sparsify
