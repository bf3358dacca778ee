#include "exact_number.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sparsify {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the first significant digit, give or take one.
// Only called on a range error, where it is at least 300 away from zero, so
// its sign tells overflow from underflow. The runs of digits are counted
// exactly; the explicit exponent stops growing past 2^59, where no count of
// digits (below 2^59 in any text a machine holds) brings it back or
// overflows when added to it.
long long magnitude(const char* p, const char* last)
{
    p += (*p == '+' || *p == '-');
    long long result = 0;
    while (p != last && *p == '0') ++p;
    for (; p != last && is_digit(*p); ++p) ++result;
    if (result == 0 && p != last && *p == '.')
        for (++p; p != last && *p == '0'; ++p) --result;
    while (p != last && *p != 'e' && *p != 'E') ++p;
    if (p == last) return result;
    ++p;
    const bool negative = p != last && *p == '-';
    p += (p != last && (*p == '+' || *p == '-'));
    long long exponent = 0;
    constexpr long long max_exponent = 1LL << 59;
    for (; p != last; ++p)
        if (exponent < max_exponent) exponent = exponent * 10 + (*p - '0');
    return negative ? result - exponent : result + exponent;
}

}  // namespace

char* write_exact(const char* first, const char* last, char* out)
{
    double value = 0;
    // from_chars takes a leading '-' but not a '+'.
    const auto parsed = std::from_chars(first + (*first == '+'), last, value);
    if (parsed.ec == std::errc::result_out_of_range) {
        if (magnitude(first, last) > 0) return nullptr;
        // from_chars leaves the value alone on underflow; the stream yields
        // zero with the number's sign.
        value = *first == '-' ? -0.0 : 0.0;
    }
    return std::to_chars(out, out + max_number_chars, value, std::chars_format::general, 6).ptr;
}

}  // namespace sparsify
