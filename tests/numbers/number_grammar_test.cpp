// The number grammar in all its uses, held to each other: the prefix that
// the stream's reading takes (the digit path, `convert_number`), the
// byte-at-a-time reading of a number that arrives in pieces, the
// whole-field check with '.' and with ',' as the point, and the magnitude
// and range of a table's number. One grammar must agree with itself in
// every use; a fault in one shows as a disagreement with the others, on
// hand-picked texts and on every short text over the grammar's bytes.

#include "csv/values.hpp"
#include "numbers/digit_number.hpp"
#include "numbers/number_grammar.hpp"
#include "numbers/padded_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using sparsify::number_format;

// What each use of the grammar makes of one text.
struct readings {
    int stream_end;       // where the stream's reading ends; -1: it fails
    std::string written;  // what the digit path wrote
    int taken;            // bytes the byte-at-a-time reading takes
    bool whole;           // and whether they make a whole number
    int comma_taken;      // the same with ',' as the point
    bool comma_whole;
    bool number;          // all of the text is a number, '.' the point
    bool comma_number;    // ',' the point
};

readings read_all(std::string_view text)
{
    readings r{};
    std::string padded(text);
    padded.append(1 + sparsify::line_padding, '\n');
    char out[sparsify::max_number_chars];
    char* written = out;
    const char* const end = sparsify::convert_number(padded.data(), written);
    r.stream_end = end == nullptr ? -1 : static_cast<int>(end - padded.data());
    if (end != nullptr) r.written.assign(out, written);

    const auto take = [text](number_format format, int& taken, bool& whole) {
        sparsify::number_reading reading;
        taken = 0;
        while (taken < static_cast<int>(text.size()) && sparsify::take_number_character(reading, text[taken], format)) ++taken;
        whole = sparsify::is_whole_number(reading);
    };
    take(number_format{'.'}, r.taken, r.whole);
    take(number_format{','}, r.comma_taken, r.comma_whole);
    r.number = sparsify::is_number(text, '.');
    r.comma_number = sparsify::is_number(text, ',');
    return r;
}

std::string swap_points(std::string_view text)
{
    std::string swapped(text);
    for (char& c : swapped) c = c == '.' ? ',' : c == ',' ? '.' : c;
    return swapped;
}

// The magnitude by the documented rule, for a whole number with a short
// exponent: the place of the first nonzero digit from the point, plus the
// exponent.
sparsify::magnitude plain_magnitude(std::string_view text)
{
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::int64_t exponent = e == text.npos ? 0 : std::stoll(std::string(text.substr(e + 1)));
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == mantissa.npos) return {0, true};
    const std::int64_t place = first < point ? static_cast<std::int64_t>(point - first) - 1 : -static_cast<std::int64_t>(first - point);
    return {place + exponent, false};
}

// Every use against the others, for one text.
void expect_agreement(std::string_view text)
{
    SCOPED_TRACE(std::string("text: \"") + std::string(text) + "\"");
    const readings r = read_all(text);
    const int size = static_cast<int>(text.size());
    // The stream takes the bytes the byte-at-a-time reading takes, and
    // fails where they are not whole, or where a whole number lies beyond
    // a double's range, as the table's range check says.
    if (r.stream_end >= 0) {
        EXPECT_EQ(r.stream_end, r.taken);
        EXPECT_TRUE(r.whole);
    } else if (r.whole) {
        EXPECT_FALSE(sparsify::classify_number(text.substr(0, r.taken), '.').in_range);
    }
    // A field is a number when the reading takes all of it, whole.
    EXPECT_EQ(r.number, r.whole && r.taken == size);
    EXPECT_EQ(r.comma_number, r.comma_whole && r.comma_taken == size);
    // The point is all that ',' changes.
    EXPECT_EQ(r.comma_number, sparsify::is_number(swap_points(text), '.'));
    if (!r.number) return;
    const sparsify::magnitude size_read = sparsify::number_magnitude(text, number_format{'.'});
    const sparsify::magnitude comma_size = sparsify::number_magnitude(swap_points(text), number_format{','});
    EXPECT_EQ(size_read.zero, comma_size.zero);
    EXPECT_EQ(size_read.leading, comma_size.leading);
    const sparsify::number_class kind = sparsify::classify_number(text, '.');
    EXPECT_EQ(kind.in_range, r.stream_end >= 0);
    // A zero, or a value that rounds to it, is what the digit path writes
    // as one.
    if (kind.in_range) {
        EXPECT_EQ(kind.zero, r.written == "0" || r.written == "-0") << r.written;
    }
    if (text.size() - std::min(text.find_first_of("eE"), text.size()) < 8) {
        const sparsify::magnitude expected = plain_magnitude(text);
        EXPECT_EQ(size_read.zero, expected.zero);
        if (!expected.zero) {
            EXPECT_EQ(size_read.leading, expected.leading);
        }
    }
}

struct grammar_case {
    std::string_view text;
    int taken;          // the prefix the stream's reading takes
    bool reads;         // the stream's reading succeeds
    bool number;        // the whole text is a number with '.'
    bool comma_number;  // with ','
    std::int64_t leading;  // of the whole number ('.' or ','): its first nonzero digit's place
};

// The magnitude of a text that is no number, or a zero.
constexpr std::int64_t none = INT64_MIN;

constexpr grammar_case cases[] = {
    // Plain numbers, signs, the point on either side.
    {"7", 1, true, true, true, 0},
    {"-12", 3, true, true, true, 1},
    {"+0.5", 4, true, true, false, -1},
    {"5.", 2, true, true, false, 0},
    {".5", 2, true, true, false, -1},
    {"-.5e3", 5, true, true, false, 2},
    {"00012.50", 8, true, true, false, 1},
    {"0.000123", 8, true, true, false, -4},
    {"0", 1, true, true, true, none},
    {"-0.000", 6, true, true, false, none},
    {"0e999999", 8, true, true, true, none},
    // Exponents: a digit before, digits after, one sign after the 'e'.
    {"1e5", 3, true, true, true, 5},
    {"1E+5", 4, true, true, true, 5},
    {"2.5e-3", 6, true, true, false, -3},
    {"1e", 2, false, false, false, none},
    {"1e+", 3, false, false, false, none},
    {"1e+-5", 3, false, false, false, none},
    {".e5", 1, false, false, false, none},
    {"e5", 0, false, false, false, none},
    {"1e5e3", 3, true, false, false, none},
    {"1e5.3", 3, true, false, false, none},
    // Texts the stream takes a prefix of; the field is no number.
    {"1.5.9", 3, true, false, false, none},
    {"1-2", 1, true, false, false, none},
    {"3x", 1, true, false, false, none},
    {"12 ", 2, true, false, false, none},
    // No number at all.
    {"", 0, false, false, false, none},
    {"-", 1, false, false, false, none},
    {"+-1", 1, false, false, false, none},
    {".", 1, false, false, false, none},
    {"-.", 2, false, false, false, none},
    {"x1", 0, false, false, false, none},
    // ',' as the point: a number only there, a prefix for the stream.
    {"1,5", 1, true, false, true, 0},
    {"-,5e2", 1, false, false, true, 1},
    {"1,5,9", 1, true, false, false, none},
    {"1.5,9", 3, true, false, false, none},
    // Beyond a double's range: whole, but the stream's reading fails.
    {"1e400", 5, false, true, true, 400},
    {"-9.9e308", 8, false, true, false, 308},
    {"1e-400", 6, true, true, true, -400},
    {"0.000001e-323", 13, true, true, false, -329},
};

TEST(NumberGrammar, EachUseReadsTheTextAsDocumented)
{
    for (const grammar_case& c : cases) {
        SCOPED_TRACE(std::string("text: \"") + std::string(c.text) + "\"");
        const readings r = read_all(c.text);
        EXPECT_EQ(r.taken, c.taken);
        EXPECT_EQ(r.stream_end >= 0, c.reads);
        if (c.reads) {
            EXPECT_EQ(r.stream_end, c.taken);
        }
        EXPECT_EQ(r.number, c.number);
        EXPECT_EQ(r.comma_number, c.comma_number);
        if (c.number || c.comma_number) {
            const sparsify::magnitude m = sparsify::number_magnitude(c.text, number_format{c.number ? '.' : ','});
            EXPECT_EQ(m.zero, c.leading == none);
            if (!m.zero) {
                EXPECT_EQ(m.leading, c.leading);
            }
        }
        expect_agreement(c.text);
    }
}

// Exponents past the cap: the value still reads as zero or overflows, and
// neither the sum with a long run of digits nor the sign of the magnitude
// goes wrong.
TEST(NumberGrammar, ExponentsPastTheCap)
{
    const std::string huge(30, '9');
    const std::string many_digits(1000, '1');
    const struct {
        std::string text;
        bool in_range;
        bool zero;
        std::string written;
    } capped[] = {
        {"1e" + huge, false, false, ""},
        {"1e+" + huge, false, false, ""},
        {"1e-" + huge, true, true, "0"},
        {"-1e-" + huge, true, true, "-0"},
        {"0e" + huge, true, true, "0"},
        {many_digits + "e-" + huge, true, true, "0"},
        {"0." + std::string(1000, '0') + "1e" + huge, false, false, ""},
        {many_digits + "e" + std::to_string(sparsify::exponent_cap), false, false, ""},
    };
    for (const auto& c : capped) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const readings r = read_all(c.text);
        EXPECT_TRUE(r.number);
        EXPECT_EQ(r.stream_end, c.in_range ? static_cast<int>(c.text.size()) : -1);
        EXPECT_EQ(r.written, c.written);
        const sparsify::number_class kind = sparsify::classify_number(c.text, '.');
        EXPECT_EQ(kind.in_range, c.in_range);
        EXPECT_EQ(kind.zero, c.zero);
        const sparsify::magnitude m = sparsify::number_magnitude(c.text, number_format{'.'});
        if (!m.zero) {
            EXPECT_GE(m.leading > 0 ? m.leading : -m.leading, sparsify::exponent_cap - 2000);
        }
        EXPECT_EQ(m.leading > 0, !c.in_range);
    }
}

// Every text of up to 7 bytes over the grammar's bytes (a zero and a
// nonzero digit, both points, both exponent marks, both signs): every
// shape of the grammar, and every way of breaking it.
TEST(NumberGrammar, EveryShortTextAgreesInEveryUse)
{
    const std::string_view alphabet = "05.,eE+-";
    std::string text;
    for (int length = 0; length <= 7 && !HasFailure(); ++length) {
        std::vector<int> digits(length, 0);
        for (bool more = true; more && !HasFailure();) {
            text.clear();
            for (const int digit : digits) text += alphabet[digit];
            expect_agreement(text);
            int i = length - 1;
            for (; i >= 0 && digits[i] == static_cast<int>(alphabet.size()) - 1; --i) digits[i] = 0;
            if (i < 0) more = false; else ++digits[i];
        }
    }
}

// Longer random texts, mostly numbers: long runs of digits, leading zeros,
// exponents of many digits.
TEST(NumberGrammar, RandomLongTextsAgreeInEveryUse)
{
    std::mt19937_64 random(20270103);
    const std::string_view pieces[] = {"0", "000", "1", "9", "12345678", "99999999999", "5", ".", ",", "e", "E", "-", "+", "e-3", "e+30", "x"};
    for (int round = 0; round < 200000 && !HasFailure(); ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        expect_agreement(text);
    }
}

}  // namespace
