/*
 * Sorts field texts into missing values, booleans, numbers and grouped numbers, and turns numbers
 * into comparison keys or output characters. The functions share no state; the decimal point comes
 * in with the call. class_key tests its name with is_number itself, while classify_number,
 * is_whole_number and write_number rely on the caller having done so, and index the text on that
 * basis. classify_number and write_number both start from number_magnitude, which settles zeros
 * before any conversion to a double.
 */
#include "csv/values.hpp"

#include "numbers/digit_number.hpp"
#include "numbers/number_grammar.hpp"
#include "numbers/padded_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace sparsify {

bool is_missing(std::string_view text)
{
    static constexpr std::array<std::string_view, 20> markers = {
        "",      "NA",   "N/A",  "n/a",      "NaN", "nan",  "-NaN",     "-nan",    "NULL",   "null",
        "None",  "<NA>", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"};
    // The match is exact, in case and spacing: "Na" or " NA" is not a missing value.
    return std::find(markers.begin(), markers.end(), text) != markers.end();
}

bool is_number(std::string_view text, char point) { return is_whole_number_text(text, {point}); }

int boolean_value(std::string_view text)
{
    if (text == "True" || text == "TRUE" || text == "true") return 1;
    if (text == "False" || text == "FALSE" || text == "false") return 0;
    return -1;
}

std::string class_key(std::string_view name, char point)
{
    // The 't' in front keeps text apart from number keys: a class named "n5e0" becomes "tn5e0",
    // while the number 5 becomes "n5e0".
    const auto as_text = [&] { return std::string(1, 't').append(name); };
    if (!is_number(name, point)) return as_text();
    std::size_t i = 0;
    const bool negative = name[0] == '-';
    if (name[0] == '-' || name[0] == '+') ++i;
    std::string digits;
    std::int64_t exponent = 0;  // of the last digit
    bool after_point = false;
    for (; i < name.size() && name[i] != 'e' && name[i] != 'E'; ++i) {
        if (name[i] == point) {
            after_point = true;
            continue;
        }
        // Leading zeros are dropped from the digits, but those after the point still lower the
        // exponent: 0.05 leaves "5" with exponent -2.
        if (!digits.empty() || name[i] != '0') digits += name[i];
        exponent -= after_point;
    }
    if (i < name.size()) {
        std::string_view written = name.substr(i + 1);
        const bool down = written[0] == '-';
        if (written[0] == '-' || written[0] == '+') written.remove_prefix(1);
        // Leading zeros must not count towards the length limit below. For an exponent of zeros
        // only, the search returns npos, which min cuts to the size, leaving a value of 0.
        written.remove_prefix(std::min(written.find_first_not_of('0'), written.size()));
        // Eighteen digits stay below 10^18, so neither the loop nor the sum with the digit count
        // overflows 64 bits.
        if (written.size() > 18) return as_text();
        std::int64_t value = 0;
        for (const char c : written) value = value * 10 + (c - '0');
        exponent += down ? -value : value;
    }
    // Zeros lose their sign and exponent here. The loop below also needs this return, since it
    // calls back() on the digits.
    if (digits.empty()) return "n0";
    // Gives equal values one spelling: 1.50e1 arrives as "150" with exponent -1 and leaves as "15"
    // with 0, the same key as 15.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    std::string key = negative ? "n-" : "n";
    return key.append(digits).append(1, 'e').append(std::to_string(exponent));
}

number_class classify_number(std::string_view text, char point)
{
    const magnitude size = number_magnitude(text, {point});
    if (size.zero) return {true, true};
    // Doubles reach to about 1.8e308, so these bounds leave a margin at both ends and spare most
    // numbers the copy and the conversion.
    if (size.leading > -300 && size.leading < 300) return {true, false};
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), point, '.');
    double value = 0;
    if (!read_double(copy.data(), copy.data() + copy.size(), size.leading, value)) return {false, false};
    // A text that is itself zero has already returned, so a 0 here was rounded from a tiny number.
    return {true, value == 0};
}

bool in_double_range(std::string_view text, char point) { return classify_number(text, point).in_range; }

bool is_whole_number(std::string_view text, char point)
{
    // The digits, point left out, times 10 to the exponent less the
    // fraction's length: whole where the digits' trailing zeros make up
    // for a shift to the right.
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::int64_t fraction = 0;
    std::int64_t trailing_zeros = 0;
    bool nonzero = false;
    bool in_fraction = false;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == point) {
            in_fraction = true;
            continue;
        }
        fraction += in_fraction;
        // Any other digit restarts the count, so only the last run of zeros remains; it may span
        // the point, as in 100.0, which counts 3.
        trailing_zeros = text[i] == '0' ? trailing_zeros + 1 : 0;
        nonzero |= text[i] != '0';
    }
    // Has to come before the sum: 0e-999 would give -999 + 1 and be taken for a fraction.
    if (!nonzero) return true;
    std::int64_t exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = text[i] == '-';
        i += text[i] == '+' || text[i] == '-';
        // Past any table's digits, an exponent tells the same.
        for (; i < text.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), std::int64_t{1} << 40);
        if (negative) exponent = -exponent;
    }
    // For -2.50e1 this is 1 - 2 + 1 = 0, whole; for 2.5 it is 0 - 1 + 0 = -1, not whole.
    return exponent - fraction + trailing_zeros >= 0;
}

written_number write_number(std::string_view text, char point, int precision, char* out)
{
    const magnitude size = number_magnitude(text, {point});
    // The digit path reads a padded copy: it reads past the text,
    // and takes only '.' for the point. Most numbers fit on the stack.
    char short_copy[64 + line_padding];
    // Declared outside the branch so that the storage `copy` may point to lasts until the function
    // returns.
    std::string long_copy;
    char* copy = short_copy;
    if (text.size() > 64) {
        long_copy.resize(text.size() + line_padding);
        copy = long_copy.data();
    }
    text.copy(copy, text.size());
    // A newline cannot continue a number, so a read past the text stops at its end.
    std::memset(copy + text.size(), '\n', line_padding);
    if (point != '.') std::replace(copy, copy + text.size(), point, '.');
    if (size.zero) {
        char* end = out;
        if (text[0] == '-') *end++ = '-';
        *end++ = '0';
        return {end, true};
    }
    // This path yields characters and no double, so zero is recognised from the output, "0" or
    // "-0".
    if (precision == 6) {
        char* end = out;
        if (convert_number(copy, end) == nullptr) return {nullptr, false};
        const bool zero = (end - out == 1 && out[0] == '0') || (end - out == 2 && out[0] == '-' && out[1] == '0');
        return {end, zero};
    }
    double value = 0;
    if (!read_double(copy, copy + text.size(), size.leading, value)) return {nullptr, false};
    // convert_csv takes only the precisions that write_double takes.
    return {write_double(value, precision, out), value == 0};
}

bool looks_grouped(std::string_view text)
{
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // Plain digits, or more than 3 before the separator, as in "1234,567", are not grouped.
    if (i == first || i - first > 3 || i == text.size()) return false;
    const char separator = text[i];
    if (separator != ',' && separator != '.') return false;
    const char point = separator == ',' ? '.' : ',';
    // A group: the separator and exactly 3 digits, no fourth.
    const auto group_at = [&](std::size_t at) {
        // The length is tested first, which keeps the indexes after it inside the text.
        return at + 4 <= text.size() && text[at] == separator && is_digit(text[at + 1]) && is_digit(text[at + 2]) &&
               is_digit(text[at + 3]) && (at + 4 == text.size() || !is_digit(text[at + 4]));
    };
    std::size_t groups = 0;
    // In "1,234.5" one group moves i from 1 to 5, the point. In "1,2345" the fourth digit rules
    // the group out, so none is counted.
    for (; group_at(i); i += 4) ++groups;
    if (groups == 0) return false;
    if (i == text.size()) return true;
    // Whatever follows the groups must be the other mark with at least one digit after it:
    // "1,234,56" and "1,234." both fail.
    if (text[i] != point || i + 1 == text.size()) return false;
    for (++i; i < text.size(); ++i)
        if (!is_digit(text[i])) return false;
    return true;
}

}  // namespace sparsify
