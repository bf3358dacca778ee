// The reading rules of libstdc++'s num_get for double in the classic locale,
// written out: white space skipped, then the longest text of the grammar
//   [sign] digits and at most one '.' ['e' or 'E' [sign] digits]
// ('e' only after a digit) picked out, and that text turned into a double by
// strtod_l in the "C" locale, as libstdc++ does. The extraction fails when
// the text is not a whole number ("", "-", ".", "1e", "1e+") or when its
// value overflows to infinity; an underflow gives the zero or subnormal that
// strtod_l gives. The C library is used for the value because it is what
// libstdc++'s stream itself uses, and for the output because %.6g is what
// `<<` at precision 6 means.

#include "reference/reference.hpp"

#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__) || defined(__FreeBSD__)
#include <xlocale.h>
#endif

namespace {

locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Picks out the number's text at `p` as num_get does, advancing `p` past
// what it took. libstdc++ keeps one of several leading zeros, which changes
// no value; this keeps them all.
std::string number_text(const std::string& line, std::size_t& p)
{
    std::string text;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) text += line[p++];
    bool mantissa = false;
    bool point = false;
    bool exponent = false;
    for (; p < line.size(); ++p) {
        const char c = line[p];
        if (is_digit(c)) {
            text += c;
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            text += c;
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            text += 'e';
            exponent = true;
            if (p + 1 < line.size() && (line[p + 1] == '+' || line[p + 1] == '-')) text += line[++p];
        } else {
            break;
        }
    }
    return text;
}

// The value of a whole number text, or false where the stream fails.
bool read_value(const std::string& text, double& value)
{
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, c_locale());
    return !text.empty() && *end == '\0' && !std::isinf(value);
}

void write_value(double value, std::ostream& output)
{
    char text[32];
    const locale_t previous = uselocale(c_locale());
    std::snprintf(text, sizeof text, "%.6g", value);
    uselocale(previous);
    output << text;
}

}  // namespace

void reference_convert_line(const std::string& line, std::ostream& output)
{
    std::size_t p = 0;
    for (int column = 0;; ++column) {
        while (p < line.size() && is_space(line[p])) ++p;
        double value = 0;
        if (p == line.size() || !read_value(number_text(line, p), value)) break;
        if (column != 0) output << ' ' << column << ':';
        write_value(value, output);
    }
    output << '\n';
}

void reference_convert_stream(std::istream& input, std::ostream& output)
{
    std::string line;
    while (std::getline(input, line)) reference_convert_line(line, output);
}

std::string reference_convert(const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    reference_convert_stream(input, output);
    return output.str();
}
