// The conversion against hand-written expectations and, above all, against
// the reference of the stream's reading rules over hard and random input.

#include "reference.hpp"
#include "row_conversion_internal.hpp"
#include "test_lines.hpp"
#include "test_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

std::string convert(const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    return output.str();
}

std::string convert_one_line(const std::string& line)
{
    std::ostringstream output;
    sparsify::convert_line(line, output, test_path());
    return output.str();
}

// Shows control and high bytes of a failing input line.
std::string escaped(const std::string& text)
{
    std::string result;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            result += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            result += hex;
        }
    }
    return result;
}

// Compares one input line with the reference; the message names the line.
void expect_same_as_reference(const std::string& line)
{
    std::ostringstream expected;
    reference_convert_line(line, expected);
    EXPECT_EQ(convert_one_line(line), expected.str()) << "input line: \"" << escaped(line) << '"';
}

// Compares a whole text, then finds the first differing line if any.
void expect_text_same_as_reference(const std::string& text)
{
    if (convert(text) == reference_convert(text)) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        expect_same_as_reference(line);
        if (::testing::Test::HasFailure()) return;
    }
    ADD_FAILURE() << "the lines match one by one but not as a whole text";
}

TEST(ConvertLine, DocumentedExamples)
{
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"1 0 2.5 0", "1 1:0 2:2.5 3:0\n"},
        {"+1 0.123456789 1000000", "1 1:0.123457 2:1e+06\n"},
        {"-1  \t \t 7\t8", "-1 1:7 2:8\n"},
        {"1 2 3   ", "1 1:2 2:3\n"},
        {"", "\n"},
        {"    ", "\n"},
        {"3 4 x 5", "3 1:4\n"},
        {"x 1 2", "\n"},
        {"2,5 1", "2\n"},
        {"3:1 4:2", "3\n"},
        {"1-2", "1 1:-2\n"},
        {"1.5.5", "1.5 1:0.5\n"},
        {"1 inf 2", "1\n"},
        {"1 1e400 2", "1\n"},
        {"123456789", "1.23457e+08\n"},
        {"1 2\r", "1 1:2\n"},
        {"1 1e 2", "1\n"},
        {"1 1e+ 2", "1\n"},
        {"1 nan 2", "1\n"},
        {"1 0x1p3 2", "1 1:0\n"},
        {"1 -0 2", "1 1:-0 2:2\n"},
        {"1 1e-400 2", "1 1:0 2:2\n"},
        {"1 -1e-400 2", "1 1:-0 2:2\n"},
        {"1 9999995 0.0001 0.00001", "1 1:1e+07 2:0.0001 3:1e-05\n"},
        {"1 1e-320", "1 1:9.99989e-321\n"},
        {"1\v2\f3", "1 1:2 2:3\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_one_line(c.input), c.output) << "input line: \"" << escaped(c.input) << '"';
        expect_same_as_reference(c.input);
    }
}

TEST(ConvertLine, ControlAndHighBytesEndTheLine)
{
    // NUL is not white space, and neither is any byte of 0x80 and above.
    expect_same_as_reference(std::string("1 2\0 3", 6));
    expect_same_as_reference(std::string("1 \x80 3"));
    expect_same_as_reference(std::string("1 \xff 3"));
    expect_same_as_reference(std::string("1 \xa0 3"));
    EXPECT_EQ(convert_one_line(std::string("7 8\0 9", 6)), "7 1:8\n");
}

// Every byte value right after a number, in each kind of number the
// conversion settles quickly, and with numbers on both sides: white space
// goes on to the next number, anything else ends the number or the line.
TEST(ConvertLine, EveryByteAfterANumber)
{
    for (int byte = 0; byte < 256; ++byte) {
        for (const char* const number : {"7", "-2.5", "3.1415926", "123.45678901234567"}) {
            std::string line = "1 2 3 4 5 6 ";
            line.append(number).append(1, static_cast<char>(byte)).append(" 9 10 11 12 13 14 15 16 17");
            expect_same_as_reference(line);
        }
    }
}

TEST(ConvertLine, HardTokensMatchTheReference)
{
    for (const std::string token : hard_tokens) {
        for (const std::string& line : {token, "1 " + token + " 2", token + " " + token, "-" + token + "9",
                                        token + "5 3", token + "." + token, " \t" + token + "\r"}) {
            expect_same_as_reference(line);
        }
    }
}

TEST(ConvertStream, RandomLinesMatchTheReference)
{
    std::mt19937_64 random(20261214);
    for (int batch = 0; batch < 100 && !HasFailure(); ++batch) {
        std::string text;
        for (int i = 0; i < 10'000; ++i) text += random_line(random) + "\n";
        expect_text_same_as_reference(text);
    }
}

TEST(ConvertStream, LinesAndLineEnds)
{
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"", ""},
        {"\n", "\n"},
        {"1\n\n", "1\n\n"},
        {"1 2", "1 1:2\n"},
        {"1 2\n3", "1 1:2\n3\n"},
        {"\n\n\n", "\n\n\n"},
        {"1 2\r\n3 4\r\n", "1 1:2\n3 1:4\n"},
        {"1\r\r\n2", "1\n2\n"},
        {"x\n1 2\n", "\n1 1:2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.input), c.output) << "input: \"" << escaped(c.input) << '"';
        EXPECT_EQ(reference_convert(c.input), c.output) << "input: \"" << escaped(c.input) << '"';
    }
}

TEST(ConvertStream, LinesLongerThanABlock)
{
    std::mt19937_64 random(7);
    std::string text;
    for (const std::size_t length : {sparsify::block_size - 1, sparsify::block_size, sparsify::block_size + 1, 3 * sparsify::block_size + 17}) {
        std::string line;
        while (line.size() < length) line += random_number(random) + " ";
        line.resize(length);
        text += line + "\n";
    }
    text += "1 2 3";  // a last line without a line break, after the long ones
    expect_text_same_as_reference(text);
}

// Hands out its text a few bytes at a time and never says more is ready, as
// a pipe does when the writer is slow.
struct trickle_buffer : std::streambuf {
    std::string text;
    std::size_t position = 0;
    std::mt19937 random{42};
    char piece[64];

    explicit trickle_buffer(std::string t) : text(std::move(t)) {}

    int_type underflow() override
    {
        if (position == text.size()) return traits_type::eof();
        const std::size_t size = std::min<std::size_t>(1 + random() % sizeof piece, text.size() - position);
        text.copy(piece, size, position);
        position += size;
        setg(piece, piece, piece + size);
        return traits_type::to_int_type(piece[0]);
    }
    std::streamsize showmanyc() override { return 0; }
};

// Keeps no buffer at all, as std::cin does when tied to C's stdio: it can
// never tell how much input is ready.
struct unbuffered_input : std::streambuf {
    std::string text;
    std::size_t position = 0;
    explicit unbuffered_input(std::string t) : text(std::move(t)) {}
    int_type underflow() override { return position == text.size() ? traits_type::eof() : traits_type::to_int_type(text[position]); }
    int_type uflow() override { return position == text.size() ? traits_type::eof() : traits_type::to_int_type(text[position++]); }
};

TEST(ConvertStream, InputThatKeepsNoBuffer)
{
    const std::string text = "1 2\n-3 0.5 x\n\n4e2 1e-5";
    unbuffered_input unbuffered(text);
    std::istream input(&unbuffered);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    EXPECT_EQ(output.str(), reference_convert(text));
}

TEST(ConvertStream, InputArrivingInSmallPieces)
{
    std::mt19937_64 random(99);
    std::string text;
    for (int i = 0; i < 5'000; ++i) text += random_line(random) + (i % 7 ? "\n" : "\r\n");
    trickle_buffer pieces(text);
    std::istream input(&pieces);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    EXPECT_EQ(output.str(), reference_convert(text));
}

// Fails to read once `good_bytes` have been read, the way a file stream
// reports an I/O error: by throwing from underflow.
struct failing_read_buffer : std::streambuf {
    std::string text;
    explicit failing_read_buffer(std::string good) : text(std::move(good)) { setg(text.data(), text.data(), text.data() + text.size()); }
    int_type underflow() override { throw std::ios_base::failure("read error"); }
};

TEST(ConvertStream, ReadErrorStopsWithTheWholeLinesSoFar)
{
    failing_read_buffer failing("1 2\n3 4\n5 6");
    std::istream input(&failing);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    EXPECT_TRUE(input.bad());
    EXPECT_EQ(output.str(), "1 1:2\n3 1:4\n");
}

// Accepts `room` bytes, then fails every write, like a full disk.
struct full_disk_buffer : std::streambuf {
    std::size_t room;
    std::size_t taken = 0;
    explicit full_disk_buffer(std::size_t r) : room(r) {}
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        const auto accepted = std::min<std::size_t>(static_cast<std::size_t>(n), room - taken);
        taken += accepted;
        return static_cast<std::streamsize>(accepted);
    }
    int_type overflow(int_type c) override { return xsputn(nullptr, 1) == 1 ? c : traits_type::eof(); }
};

TEST(ConvertStream, WriteErrorStopsReading)
{
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += "1 0 0.5 -2.25 3e7\n";
    std::istringstream input(text);
    full_disk_buffer full(1000);
    std::ostream output(&full);
    sparsify::convert_stream(input, output, test_path());
    EXPECT_TRUE(output.bad());
    // It gave up long before the end of the input.
    EXPECT_LT(static_cast<std::size_t>(input.tellg()), text.size() / 2);
}

}  // namespace
