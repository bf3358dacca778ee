// Sweeps over the numbers where rounding from the text's own digits is most
// likely to go wrong, each checked against the reference (reference.hpp).
//
// The tie sweep covers every 7-digit tie pattern at every decimal exponent in
// full only when built with SPARSIFY_FULL_SWEEP (the CMake option of that
// name); otherwise it takes every 97th pattern, which CI can afford.

#include "reference/reference.hpp"
#include "rows/row_conversion_internal.hpp"
#include "conversion/test_path.hpp"
#include "csv/values.hpp"
#include "numbers/digit_number.hpp"
#include "numbers/exact_number.hpp"
#include "paths/vector_number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

#ifdef SPARSIFY_FULL_SWEEP
constexpr int tie_stride = 1;
#else
constexpr int tie_stride = 97;
#endif

// Joins texts by appending: GCC 12 warns falsely (-Wrestrict) on some
// chains of std::string operator+.
std::string join(std::initializer_list<std::string_view> parts)
{
    std::string result;
    for (const std::string_view part : parts) result += part;
    return result;
}

std::string reference_one_line(const std::string& line)
{
    std::ostringstream output;
    reference_convert_line(line, output);
    return output.str();
}

// Where two outputs first differ: the line, and both texts around the first
// byte that differs.
std::string first_difference(const std::string& converted, const std::string& expected)
{
    const auto [at, _] = std::mismatch(converted.begin(), converted.end(), expected.begin(), expected.end());
    const std::size_t offset = static_cast<std::size_t>(at - converted.begin());
    const std::size_t from = offset < 40 ? 0 : offset - 40;
    const auto line = std::count(converted.begin(), at, '\n') + 1;
    return join({"output line ", std::to_string(line), ", from byte ", std::to_string(from), ": \"",
                 std::string_view(converted).substr(from, 80), "\", the reference wrote \"",
                 std::string_view(expected).substr(from, 80), "\""});
}

// Checks tokens in batches against the reference, so that its string stream
// per line costs little, and so that the words fill every lane of the vector
// code and run across the batches it converts. Tokens the stream reads whole
// go many to a line; words it may not read whole ("1.5.9", ".") one to a
// line, since what follows them on a line would change. On a mismatch it
// names the first token that fails on its own, and when none does, the
// batch still fails: some faults (a wrong column, a word lost between two
// vector batches) show only among many words.
class batch {
public:
    enum layout { many_to_a_line, one_to_a_line };

    explicit batch(layout how) : per_line_(how == many_to_a_line ? 200 : 1) {}
    batch(const batch&) = delete;
    batch& operator=(const batch&) = delete;
    ~batch() { check(); }

    void add(const std::string& token)
    {
        // Each line starts with the label "1": a failing token then ends the
        // line after it, where a mismatch still shows.
        if (tokens_.size() % per_line_ == 0) {
            if (!tokens_.empty()) text_ += '\n';
            text_ += '1';
        }
        // Every kind of white space, between numbers side by side.
        static const std::string_view separators[] = {" ", "\t", " ", " \r", "\v", "  ", "\f", " \t"};
        text_ += separators[tokens_.size() % std::size(separators)];
        text_ += token;
        tokens_.push_back(token);
        if (tokens_.size() == 10000) check();
    }

    void check()
    {
        if (tokens_.empty()) return;
        text_ += '\n';
        const std::string converted = convert(text_);
        const std::string expected = reference_convert(text_);
        const std::vector<std::string> tokens = std::move(tokens_);
        text_.clear();
        tokens_.clear();
        if (converted == expected) return;
        for (const std::string& token : tokens) {
            const std::string single = join({"1 ", token});
            ASSERT_EQ(convert_one_line(single), reference_one_line(single)) << "token: " << token;
        }
        FAIL() << "a batch of " << tokens.size() << " tokens differs from the reference, though no token does on its own; "
               << first_difference(converted, expected);
    }

private:
    std::size_t per_line_;
    std::string text_;
    std::vector<std::string> tokens_;
};

std::string with_exponent(const std::string& mantissa, int exponent)
{
    return join({mantissa, "e", std::to_string(exponent)});
}

// "1234565" as d.dddddd, as a plain number with the point moved, and negated.
void add_spellings(batch& numbers, const std::string& digits, int leading_exponent)
{
    const std::string_view text = digits;
    const std::string scientific = join({text.substr(0, 1), ".", text.substr(1)});
    numbers.add(with_exponent(scientific, leading_exponent));
    numbers.add(with_exponent(join({"-", scientific}), leading_exponent));
    if (leading_exponent >= 0 && leading_exponent < static_cast<int>(digits.size()) - 1) {
        numbers.add(join({text.substr(0, leading_exponent + 1), ".", text.substr(leading_exponent + 1)}));
    } else if (leading_exponent < 0 && leading_exponent >= -8) {
        numbers.add(join({"0.", std::string(-leading_exponent - 1, '0'), text}));
    } else if (leading_exponent >= 0 && leading_exponent < 22) {
        numbers.add(join({text, std::string(leading_exponent + 1 - digits.size(), '0')}));
    }
}

TEST(Sweep, EverySevenDigitTieAtEveryExponent)
{
    batch numbers(batch::many_to_a_line);
    for (int head = 100000; head < 1000000 && !HasFatalFailure(); head += tie_stride) {
        const std::string tie = join({std::to_string(head), "5"});
        for (int exponent = -30; exponent <= 30; ++exponent) add_spellings(numbers, tie, exponent);
        // Near the ends of the range, where the exact path takes over.
        for (const int exponent : {-310, -308, -307, -300, -299, 299, 300, 307, 308})
            numbers.add(with_exponent(join({tie.substr(0, 1), ".", tie.substr(1)}), exponent));
    }
}

TEST(Sweep, EveryIntegerBelowTenMillion)
{
    batch numbers(batch::many_to_a_line);
    for (int value = 0; value < 10'000'000 && !HasFatalFailure(); ++value) numbers.add(std::to_string(value));
}

// Every word of up to 8 characters over "0159." (the digits that decide
// rounding, carries and ties, and the point), bare and signed: every shape
// the short-number code settles and every one beside it that it must leave.
// Words the stream reads whole go many to a line, so that they also fill
// every lane of the vector code; the others go one to a line.
TEST(Sweep, EveryShortWord)
{
    const std::string_view alphabet = "0159.";
    batch numbers(batch::many_to_a_line);
    batch others(batch::one_to_a_line);
    for (int length = 1; length <= 8 && !HasFatalFailure(); ++length) {
        std::vector<int> digits(length, 0);
        for (bool more = true; more && !HasFatalFailure();) {
            std::string word;
            for (const int digit : digits) word += alphabet[digit];
            for (const char* const sign : {"", "-", "+"}) {
                const std::string token = join({sign, word});
                std::istringstream stream(token);
                double value;
                if (stream >> value && stream.peek() == std::char_traits<char>::eof())
                    numbers.add(token);
                else
                    others.add(token);
            }
            // The next word, counting in base 5.
            int i = length - 1;
            for (; i >= 0 && digits[i] == 4; --i) digits[i] = 0;
            if (i < 0) more = false; else ++digits[i];
        }
    }
}

// 15 to 19 significant digits whose part after the 6th lies within a few
// units of a half: where the double's rounding error may decide.
TEST(Sweep, LongDigitStringsNearAHalf)
{
    std::mt19937_64 random(15161719);
    batch numbers(batch::many_to_a_line);
    for (int round = 0; round < 400 && !HasFatalFailure(); ++round) {
        const std::string head = std::to_string(100000 + random() % 900000);
        for (int length = 15; length <= 21; ++length) {
            const int tail_digits = length - 6;
            for (int delta = -25; delta <= 25; ++delta) {
                // The tail is 5 * 10^(tail_digits - 1) + delta, written with all its digits.
                std::string tail(tail_digits, '0');
                tail[0] = '5';
                if (delta < 0) {
                    tail.assign(tail_digits, '9');
                    tail[0] = '4';
                    std::uint64_t borrow = static_cast<std::uint64_t>(-delta - 1);
                    for (int i = tail_digits - 1; i > 0 && borrow != 0; --i, borrow /= 10)
                        tail[i] = static_cast<char>('9' - borrow % 10);
                } else {
                    std::uint64_t add = static_cast<std::uint64_t>(delta);
                    for (int i = tail_digits - 1; i > 0 && add != 0; --i, add /= 10) tail[i] = static_cast<char>('0' + add % 10);
                }
                const int exponent = static_cast<int>(random() % 61) - 30;
                add_spellings(numbers, join({head, tail}), exponent);
            }
        }
    }
}

// Random digits with exponents at the edges: where notation switches, where
// ties stop being settled by the fast path, where doubles stop being normal
// and where they overflow.
TEST(Sweep, ExponentsAtTheEdges)
{
    std::mt19937_64 random(300308);
    batch numbers(batch::many_to_a_line);
    const int edges[] = {-325, -324, -323, -322, -320, -310, -309, -308, -307, -306, -301, -300, -299, -298,
                         -23,  -22,  -21,  -17,  -16,  -15,  -6,   -5,   -4,   -3,   -1,   0,    1,    4,
                         5,    6,    7,    15,   16,   21,   22,   23,   28,   29,   298,  299,  300,  301,
                         306,  307,  308,  309,  310};
    for (int round = 0; round < 2000 && !HasFatalFailure(); ++round) {
        const int length = 1 + static_cast<int>(random() % 20);
        std::string digits = std::to_string(1 + random() % 9);
        while (static_cast<int>(digits.size()) < length) digits += static_cast<char>('0' + random() % 10);
        if (round % 3 == 0 && length > 7) digits[6] = '5';  // near or at a tie
        if (round % 6 == 0 && length > 7) digits.replace(7, std::string::npos, std::string(length - 7, '0'));
        for (const int exponent : edges) add_spellings(numbers, digits, exponent);
    }
}

// Plain decimals around the limits of rounding on the text: 6 or 7 integer
// digits, up to 3 or 4 zeros after the point, 7 to 17 digits after it, and
// carries through nines.
TEST(Sweep, PlainDecimalsAtTheLimits)
{
    std::mt19937_64 random(60617);
    batch numbers(batch::many_to_a_line);
    const char* const shapes[] = {"#.######", "##.#####", "######.#", "#######.#", "0.######", "0.0######",
                                  "0.000######", "0.0000######", "#.################", "###.##############",
                                  "0.##################", "#.", "0.", "######.", "999999.#", "9.99999#",
                                  "0.0009999##", "99999.9#", "#.######5", "#.#####50", "#.#####49", "#.######0000"};
    for (int round = 0; round < 3000 && !HasFatalFailure(); ++round) {
        for (const std::string shape : shapes) {
            std::string token;
            for (const char c : shape) token += c == '#' ? static_cast<char>('0' + random() % 10) : c;
            numbers.add(token);
            numbers.add(join({"-", token}));
            numbers.add(join({"+", token}));
        }
    }
}

// Decimals longer than 8 characters with 7 significant digits among their
// first 8, as "%.17g" writes them: every place of the point, 1 to 11 digits
// after those 8 (17 significant digits in all is the most rounded on the
// text), the 7th and 8th digits at and near a half, heads of nines that
// carry, and what may follow the number.
TEST(Sweep, LongerDecimals)
{
    std::mt19937_64 random(1717);
    batch numbers(batch::many_to_a_line);
    batch others(batch::one_to_a_line);
    const char* const near_half[] = {"49", "50", "51", "48", "99", "00", "##"};
    for (int round = 0; round < 300 && !HasFatalFailure(); ++round) {
        for (int point = 1; point <= 6; ++point) {
            for (int tail = 1; tail <= 11; ++tail) {
                for (const std::string_view pair : near_half) {
                    std::string digits;
                    const bool nines = round % 10 == 0;
                    for (int i = 0; i < 6; ++i)
                        digits += nines ? '9' : static_cast<char>((i == 0 ? '1' : '0') + random() % (i == 0 ? 9 : 10));
                    for (const char c : pair) digits += c == '#' ? static_cast<char>('0' + random() % 10) : c;
                    for (int i = 1; i < tail; ++i) digits += static_cast<char>('0' + random() % 10);
                    const std::string text = join({std::string_view(digits).substr(0, point), ".", std::string_view(digits).substr(point)});
                    for (const char* const sign : {"", "-", "+"}) numbers.add(join({sign, text}));
                    if (tail % 4 == 0) {
                        others.add(join({text, "e5"}));
                        others.add(join({"-", text, "\t2"}));
                        others.add(join({text, "x"}));
                    }
                }
            }
        }
    }
}

// The rounding at 6 digits has copies kept for speed: the path's batch
// code, the digit path's rounding on the text and on its digits, and the
// table's writer at precision 6 on top of them. Word for word, on decimals
// whose 7th and 8th significant digits lie at and near a half, each must
// give what the exact path (from_chars, to_chars) gives: a fault in one copy
// shows here by name, where a line's output would hide which copy wrote it.
TEST(Sweep, EveryRoundingAgreesNearAHalf)
{
    std::mt19937_64 random(656565);
    const char* const dropped[] = {"49", "50", "51", "45", "55", "99", "00", "5", "4", "6", "9"};
    std::vector<std::string> words;
    for (int round = 0; round < 300; ++round) {
        std::string head;
        for (int i = 0; i < 6; ++i)
            head += round % 10 == 0 ? '9' : static_cast<char>((i == 0 ? '1' : '0') + random() % (i == 0 ? 9 : 10));
        for (const char* const pair : dropped) {
            std::string digits = join({head, pair});
            const int tail = static_cast<int>(random() % 10);
            for (int i = 0; i < tail; ++i) digits += static_cast<char>('0' + random() % 10);
            std::vector<std::string> texts;
            for (std::size_t point = 1; point < digits.size(); ++point)
                texts.push_back(join({std::string_view(digits).substr(0, point), ".", std::string_view(digits).substr(point)}));
            for (const char* const zeros : {"0.", "0.0", "0.000", "0.0000"}) texts.push_back(join({zeros, digits}));
            texts.push_back(join({digits.substr(0, 1), ".", digits.substr(1), "e", std::to_string(static_cast<int>(random() % 41) - 20)}));
            for (const std::string& text : texts)
                for (const char* const sign : {"", "-", "+"}) words.push_back(join({sign, text}));
        }
    }

    // The words side by side, as a line holds them, padded as the paths read.
    std::string line;
    std::vector<std::size_t> starts;
    for (const std::string& word : words) {
        starts.push_back(line.size());
        line += word;
        line += ' ';
    }
    line.append(1 + sparsify::line_padding, '\n');
    std::vector<const char*> pointers;
    for (const std::size_t start : starts) pointers.push_back(line.data() + start);
    // The paths read whole groups of lanes: the ones past the last word
    // point at it.
    pointers.resize(pointers.size() + sparsify::max_short_numbers, pointers.back());

    int settled_words = 0;
    for (std::size_t first = 0; first < words.size() && !HasFailure(); first += sparsify::max_short_numbers) {
        const int count = static_cast<int>(std::min<std::size_t>(sparsify::max_short_numbers, words.size() - first));
        sparsify::short_numbers batch;
        test_path().convert_short_numbers(pointers.data() + first, count, batch);
        for (int i = 0; i < count; ++i) {
            const std::string& word = words[first + i];
            SCOPED_TRACE(join({"word: ", word}));
            char room[sparsify::max_number_chars];
            const char* const begin = pointers[first + i];
            const char* const end = begin + word.size();
            char* const exact_end = sparsify::write_exact(begin, end, 0, room);
            ASSERT_NE(exact_end, nullptr);
            const std::string exact(room, exact_end);

            char* digit_end = room;
            ASSERT_EQ(sparsify::convert_number(begin, digit_end), end);
            EXPECT_EQ(std::string(room, digit_end), exact) << "the digit path";

            const sparsify::written_number table = sparsify::write_number(word, '.', 6, room);
            ASSERT_NE(table.end, nullptr);
            EXPECT_EQ(std::string(room, table.end), exact) << "the table's writer";
            std::string comma_word = word;
            std::replace(comma_word.begin(), comma_word.end(), '.', ',');
            const sparsify::written_number comma = sparsify::write_number(comma_word, ',', 6, room);
            ASSERT_NE(comma.end, nullptr);
            EXPECT_EQ(std::string(room, comma.end), exact) << "the table's writer, ',' the point";

            if ((batch.settled >> i & 1) == 0) continue;
            ++settled_words;
            char text[8];
            const std::uint64_t bytes = batch.text[i];
            for (int b = 0; b < 8; ++b) text[b] = static_cast<char>(bytes >> (8 * b) & 0xFF);
            const std::string batch_text = join({(batch.negative >> i & 1) != 0 ? "-" : "", std::string_view(text, batch.written[i])});
            EXPECT_EQ(batch_text, exact) << "the " << test_path().name << " path's batch code";
        }
    }
    // The batch code settles most of these: a path that settles none
    // would hold nothing to the others.
    EXPECT_GT(settled_words, static_cast<int>(words.size()) / 4);
}

}  // namespace
