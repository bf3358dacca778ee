// The reference (reference.hpp) against the stream it writes out: where the
// standard library is libstdc++, whose `>>` and `<<` the README's reading
// rules describe, both must give the same bytes on every input. Elsewhere
// the stream follows other rules and the tests report themselves skipped.

#include "reference/reference.hpp"
#include "reference/stream_reference.hpp"
#include "conversion/test_lines.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

#if defined(__GLIBCXX__)
constexpr bool libstdcxx = true;
#else
constexpr bool libstdcxx = false;
#endif

std::string stream_convert(const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    stream_convert_stream(input, output);
    return output.str();
}

// Compares many lines at once; on a difference, names the first line that
// differs.
void expect_lines_same_as_stream(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text.append(line).append(1, '\n');
    if (reference_convert(text) == stream_convert(text)) return;
    for (const std::string& line : lines) {
        std::ostringstream expected;
        std::ostringstream actual;
        stream_convert_line(line, expected);
        reference_convert_line(line, actual);
        ASSERT_EQ(actual.str(), expected.str()) << "input line: \"" << escaped(line) << '"';
    }
    ADD_FAILURE() << "the lines match one by one but not as a whole text";
}

class ReferenceVsStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!libstdcxx) GTEST_SKIP() << "the standard library is not libstdc++: its stream reads by other rules";
    }
};

TEST_F(ReferenceVsStream, HardTokens)
{
    std::vector<std::string> lines;
    for (const std::string token : hard_tokens) {
        for (const std::string& line : {token, "1 " + token + " 2", token + " " + token, "-" + token + "9",
                                        token + "5 3", token + "." + token, " \t" + token + "\r", token + "e5",
                                        token + "E-2 7", token + "x1"})
            lines.push_back(line);
    }
    expect_lines_same_as_stream(lines);
}

// Every word of up to 6 characters over the characters that decide where a
// number's text ends, with white space and a byte that is not a number's.
TEST_F(ReferenceVsStream, EveryShortWord)
{
    const std::string_view alphabet = "09.eE+-x \xa0";
    std::vector<std::string> lines;
    for (int length = 1; length <= 6 && !HasFatalFailure(); ++length) {
        std::vector<int> digits(length, 0);
        for (bool more = true; more && !HasFatalFailure();) {
            std::string word;
            for (const int digit : digits) word += alphabet[digit];
            lines.push_back(word);
            if (lines.size() == 10'000) {
                expect_lines_same_as_stream(lines);
                lines.clear();
            }
            int i = length - 1;
            for (; i >= 0 && digits[i] == static_cast<int>(alphabet.size()) - 1; --i) digits[i] = 0;
            if (i < 0) more = false; else ++digits[i];
        }
    }
    expect_lines_same_as_stream(lines);
}

TEST_F(ReferenceVsStream, RandomLines)
{
    std::mt19937_64 random(20270105);
    for (int batch = 0; batch < 20 && !HasFatalFailure(); ++batch) {
        std::vector<std::string> lines;
        for (int i = 0; i < 10'000; ++i) lines.push_back(random_line(random));
        expect_lines_same_as_stream(lines);
    }
}

// The white space and line ends that the stream skips, and the bytes it
// does not.
TEST_F(ReferenceVsStream, EveryByteBetweenNumbers)
{
    std::vector<std::string> lines;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\n') continue;
        for (const char* const number : {"7", "-2.5", "1e5", "1e", "."}) {
            const std::string separator(1, static_cast<char>(byte));
            lines.push_back("1" + separator + number + separator + "3 4");
        }
    }
    expect_lines_same_as_stream(lines);
}

}  // namespace
