// The conversion against hand-written expectations and, above all, against
// the reference of the stream's reading rules over hard and random input.

#include "numbers/padded_text.hpp"
#include "reference/reference.hpp"
#include "rows/row_conversion_internal.hpp"
#include "conversion/test_lines.hpp"
#include "conversion/test_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ios>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

// Undoes the escapes of documented_lines.tsv: \t \r \v \f \0 \\ and \xHH.
// Returns false on an escape it does not know.
bool unescape(std::string_view field, std::string& text)
{
    text.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        const std::string_view code = field.substr(i + 1, 1);
        const std::size_t known = std::string_view("trvf0\\").find(code);
        if (!code.empty() && known != std::string_view::npos) {
            text += "\t\r\v\f\0\\"[known];
            ++i;
        } else if (code == "x" && i + 3 < field.size() && std::isxdigit(static_cast<unsigned char>(field[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(field[i + 3]))) {
            text += static_cast<char>(std::stoi(std::string(field.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Every documented line (documented_lines.tsv, the one list that the README
// and the man page show), one by one and as one text.
TEST(ConvertLine, DocumentedExamples)
{
    std::ifstream file(SPARSIFY_DOCUMENTED_LINES, std::ios::binary);
    ASSERT_TRUE(file.is_open()) << "cannot open " << SPARSIFY_DOCUMENTED_LINES;
    std::string text;
    std::string expected_text;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.starts_with('#')) continue;
        const std::size_t tab = line.find('\t');
        const std::string_view rest = std::string_view(line).substr(tab == std::string::npos ? line.size() : tab + 1);
        std::string input;
        std::string output;
        ASSERT_TRUE(tab != std::string::npos && unescape(std::string_view(line).substr(0, tab), input) &&
                    unescape(rest.substr(0, rest.find('\t')), output))
            << SPARSIFY_DOCUMENTED_LINES << ':' << number << ": not \"input<tab>output\": " << line;
        EXPECT_EQ(convert_one_line(input), output + '\n') << "input line: \"" << escaped(input) << '"';
        expect_same_as_reference(input);
        text += input + '\n';
        expected_text += output + '\n';
    }
    ASSERT_FALSE(text.empty()) << SPARSIFY_DOCUMENTED_LINES << " holds no lines";
    EXPECT_EQ(convert(text), expected_text);
}

// More lines the tables could show, beside the documented ones.
TEST(ConvertLine, ExamplesBeyondTheDocumentedOnes)
{
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"-1  \t \t 7\t8", "-1 1:7 2:8\n"},
        {"1 2 3   ", "1 1:2 2:3\n"},
        {"    ", "\n"},
        {"3:1 4:2", "3\n"},
        {"123456789", "1.23457e+08\n"},
        {"1 2\r", "1 1:2\n"},
        {"1 -0 2", "1 1:-0 2:2\n"},
        {"1 -1e-400 2", "1 1:-0 2:2\n"},
        {"1 9999995 0.0001 0.00001", "1 1:1e+07 2:0.0001 3:1e-05\n"},
        {"1\v2\f3", "1 1:2 2:3\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_one_line(c.input), c.output) << "input line: \"" << escaped(c.input) << '"';
        expect_same_as_reference(c.input);
    }
}

// convert_line reads its text as a string stream over it would: a '\n'
// inside is white space like any other.
TEST(ConvertLine, LineBreakInsideIsWhiteSpace)
{
    EXPECT_EQ(convert_one_line("1\n2"), "1 1:2\n");
    EXPECT_EQ(convert_one_line("1 2\n3 4"), "1 1:2 2:3 3:4\n");
    for (const char* const line : {"\n1", "1\n", "1\n\n2 x\n3", "1\t\n 2\r\n3", "-1\n0.1234565\n2.5e3\nx"})
        expect_same_as_reference(line);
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

// Windows of 64 bytes with every number of words and line breaks, up to one
// at every other byte: their positions are gathered in ways that depend on
// how many a window holds.
TEST(ConvertStream, WindowsOfEveryDensity)
{
    std::mt19937_64 random(64);
    std::string text;
    for (int blanks = 1; blanks < 64; ++blanks) {
        for (int i = 0; i < 64 * 64; ++i) {
            if (static_cast<int>(random() % 64) >= blanks)
                text += static_cast<char>('0' + random() % 10);
            else
                text += random() % 16 ? ' ' : '\n';
        }
    }
    text += '\n';
    expect_text_same_as_reference(text);
}

// Runs of numbers that the vector paths settle, written several at a time,
// ending at every place around the last column of the index table, and
// going on past it.
TEST(ConvertStream, SettledRunsAcrossTheIndexTablesEnd)
{
    const char* const settled[] = {"0", "-7", "123456", "-3.141593", "+2.5", "0.0001", "-999999", "12.345678901234567"};
    std::mt19937_64 random(10000);
    std::string text;
    for (int values = 9990; values < 10010; ++values) {
        text += random() % 2 ? "-1" : "1";
        for (int column = 1; column <= values; ++column) {
            text += ' ';
            text += settled[random() % std::size(settled)];
        }
        text += '\n';
    }
    expect_text_same_as_reference(text);
}

// Lines of values past the index table's end, each after 1 to 40 lines of a
// label alone, so that the table's last column falls at every lane of a
// batch and of a run of settled numbers: the writer that reads the table
// must stop short of its end.
TEST(ConvertStream, SettledRunsMeetTheIndexTablesEndAtEveryLane)
{
    std::string text;
    for (int labels = 1; labels <= 40; ++labels) {
        for (int i = 0; i < labels; ++i) text += "1\n";
        text += "1";
        for (int column = 1; column <= 10010; ++column) text += " 2.5";
        text += '\n';
    }
    expect_text_same_as_reference(text);
}

// Short lines and empty ones of numbers the vector paths settle, so that
// a run of them holds line breaks in every pattern and at every place.
TEST(ConvertStream, LineBreaksAmongSettledNumbers)
{
    const char* const settled[] = {"0", "-7", "123456", "-3.141593", "2.5"};
    std::mt19937_64 random(12);
    std::string text;
    for (int line = 0; line < 20000; ++line) {
        const int values = static_cast<int>(random() % 6) - 1;  // -1: an empty line
        for (int column = 0; column <= values; ++column) {
            if (column != 0) text += ' ';
            text += settled[random() % std::size(settled)];
        }
        text += '\n';
    }
    expect_text_same_as_reference(text);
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

// A line of many blocks is converted as it streams: numbers cut by a
// block's end, white space or text that stops the line anywhere, a single
// number longer than a block, and the same as the last line without a line
// break.
TEST(ConvertStream, LinesOfManyBlocks)
{
    const std::size_t block = sparsify::block_size;
    std::string numbers;
    for (int i = 0; numbers.size() < 3 * block; ++i) numbers += std::to_string(i % 1000) + (i % 7 ? " " : "\t");
    const std::string one = "0." + std::string(block + 10, '0') + "1e" + std::to_string(block + 11);
    const std::string lines[] = {
        numbers,
        numbers + "x" + numbers,
        numbers.substr(0, block + block / 2) + "1-2-3" + numbers,
        std::string(2 * block + 3, ' ') + "5 6",
        "7 " + one + " 8 -" + one + "x 9",
        "1 " + std::string(2 * block, '1') + " 2",  // beyond the range of a double: the line ends
        numbers + std::string(block, ' '),
        "1 5" + std::string(2 * block, 'x') + " 2",  // a word of text longer than a block
        "1 " + std::string(2 * block, '#'),
    };
    for (const std::string& line : lines) {
        expect_text_same_as_reference(line + "\n1 2\n");
        expect_text_same_as_reference("3\n" + line);
    }
}

// Words longer than a block made of many numbers glued together, where the
// stream reads number after number without white space: the row writer
// converts those that the next block cannot change and carries only the
// last, so the reading must go on exactly where the stream's would, across
// every block edge, and stop where a number of the word fails.
TEST(ConvertStream, WordsOfManyNumbersLongerThanABlock)
{
    const auto repeat = [](const std::string& part) {
        std::string word;
        while (word.size() < 2 * sparsify::block_size + 7) word += part;
        return word;
    };
    const std::string words[] = {
        repeat("1-2+3e4-.5"),      // every kind of number start
        repeat("1.5"),             // "1.51" ".51" ".51" ...
        repeat("-7e-1"),           // exponents cut at every place
        repeat("12.e3") + "1e+",   // a failing number at the end
        repeat("1e-2") + "e5",     // a word starting with 'e' fails
        repeat("+-"),              // fails at once, however long
        repeat("9") + "-1e400",    // one number longer than a block, then an overflow
        "-" + repeat("."),         // fails after its sign
    };
    for (const std::string& word : words) {
        expect_text_same_as_reference("1 " + word + " 2\n3 4\n");
        expect_text_same_as_reference("5 " + word);
        expect_text_same_as_reference(word + "x 6\n");
    }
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

// The start of a line longer than a block is converted before the line
// ends; a read error before its end leaves only the whole lines before it.
TEST(ConvertStream, ReadErrorInALongLineLeavesTheWholeLinesSoFar)
{
    std::string line;
    while (line.size() < sparsify::block_size + sparsify::block_size / 4) line += "0.12345678901234567 ";
    failing_read_buffer failing("1 2\n" + line);
    std::istream input(&failing);
    std::ostringstream output;
    sparsify::convert_stream(input, output, test_path());
    EXPECT_TRUE(input.bad());
    EXPECT_EQ(output.str(), "1 1:2\n");
}

// A read error anywhere: the output is the whole lines before it, and only
// a line whose converted text outgrows a block may have gone out in part.
TEST(ConvertStream, ReadErrorAnywhereLeavesWholeLines)
{
    std::mt19937_64 random(23);
    std::string text;
    for (int i = 0; i < 200; ++i) {
        const std::size_t line_start = text.size();
        text += random_line(random);
        if (i % 20 == 0)
            while (text.size() - line_start < 2 * sparsify::block_size) text += random_number(random) + " ";
        text += '\n';
    }
    const std::string converted = reference_convert(text);
    for (int i = 0; i < 100 && !HasFailure(); ++i) {
        const std::size_t error_at = random() % text.size();
        failing_read_buffer failing(text.substr(0, error_at));
        std::istream input(&failing);
        std::ostringstream output;
        sparsify::convert_stream(input, output, test_path());
        // The first n output lines, for the n lines that end before the error.
        std::size_t whole_size = 0;
        for (auto n = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(error_at), '\n'); n > 0; --n)
            whole_size = converted.find('\n', whole_size) + 1;
        const std::string whole = converted.substr(0, whole_size);
        const std::string got = output.str();
        ASSERT_TRUE(got.starts_with(whole) && converted.starts_with(got)) << "read error at byte " << error_at;
        if (got.size() > whole.size()) {
            const std::size_t next_line = converted.find('\n', whole.size()) - whole.size();
            EXPECT_GT(next_line, sparsify::block_size) << "a part of a line of " << next_line << " bytes, read error at byte " << error_at;
        }
    }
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

// Keeps every write, to tell where the output was handed over.
struct recording_buffer : std::streambuf {
    std::string text;
    std::vector<std::size_t> ends;  // where each write ended
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        ends.push_back(text.size());
        return n;
    }
    int_type overflow(int_type c) override
    {
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
};

// The output is handed over in whole lines, whether the buffer fills or a
// read may wait, except inside a line whose converted text outgrows a block.
TEST(ConvertStream, OutputIsHandedOverInWholeLines)
{
    std::mt19937_64 random(17);
    std::string text;
    for (int i = 0; i < 3'000; ++i) {
        const std::size_t line_start = text.size();
        text += random_line(random);
        if (i % 100 == 0)  // a line of about a block, converted
            while (text.size() - line_start < sparsify::block_size / 2) text += random_number(random) + " ";
        text += '\n';
    }
    trickle_buffer pieces(text);
    std::istringstream whole(text);
    std::istream trickled(&pieces);
    for (std::istream* input : {static_cast<std::istream*>(&whole), &trickled}) {
        recording_buffer recorded;
        std::ostream output(&recorded);
        sparsify::convert_stream(*input, output, test_path());
        ASSERT_EQ(recorded.text, reference_convert(text));
        for (const std::size_t end : recorded.ends) {
            if (recorded.text[end - 1] == '\n') continue;
            const std::size_t start = recorded.text.rfind('\n', end - 1);
            const std::size_t line_end = recorded.text.find('\n', end);
            const std::size_t length = line_end - (start == std::string::npos ? 0 : start + 1);
            EXPECT_GT(length, sparsify::block_size) << "a write ends inside a line of " << length << " bytes";
        }
    }
}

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

// What reading a stream that throws on failbit and badbit leaves: the
// converted text, the state bits, and whether a stream failure was thrown.
struct throwing_run {
    std::string output;
    std::ios::iostate state;
    bool threw;
    bool operator==(const throwing_run&) const = default;
};

std::ostream& operator<<(std::ostream& os, const throwing_run& r)
{
    return os << '"' << escaped(r.output) << "\" state " << r.state << (r.threw ? " threw" : " did not throw");
}

// Runs `read` over `input`, set to throw, and leaves it as it found it.
template <class Read>
throwing_run read_throwing(std::istream& input, Read read)
{
    input.clear();
    input.exceptions(std::ios::failbit | std::ios::badbit);
    std::ostringstream output;
    bool threw = false;
    try {
        read(input, output);
    } catch (const std::ios_base::failure&) {
        threw = true;
    }
    const std::ios::iostate state = input.rdstate();
    input.exceptions(std::ios::goodbit);
    input.clear();
    return {output.str(), state, threw};
}

void convert_all(std::istream& input, std::ostream& output) { sparsify::convert_stream(input, output, test_path()); }

// The loop that the conversion behaves like: every line, then the exception.
void getline_loop(std::istream& input, std::ostream& output)
{
    std::string line;
    while (std::getline(input, line)) sparsify::convert_line(line, output, test_path());
}

const std::string texts_for_throwing_streams[] = {
    "1 2\n\n3 4\n", "1 2\n\n3 4", "", "\n", "\n\n", "5", "1 x\n\n\n-2 3e2\r\n\n7",
};

// std::cin synchronised with C's stdio (the default) cannot tell how much
// input is ready, so the conversion reads it a line at a time, and an empty
// line or the end sets failbit on the way. Standard input is a file here.
TEST(ConvertStream, SynchronisedCinThatThrowsConvertsEveryLineFirst)
{
    // One file per path: CTest runs the paths' tests at the same time.
    const std::string name = ::testing::TempDir() + "sparsify_cin_input_" + test_path().name + ".txt";
    for (const std::string& text : texts_for_throwing_streams) {
        std::ofstream(name, std::ios::binary) << text;
        auto on_cin = [&](auto read) {
            EXPECT_NE(std::freopen(name.c_str(), "rb", stdin), nullptr);
            return read_throwing(std::cin, read);
        };
        const throwing_run converted = on_cin(convert_all);
        EXPECT_EQ(converted, on_cin(getline_loop)) << "input: \"" << escaped(text) << '"';
        EXPECT_EQ(converted.output, reference_convert(text));
        EXPECT_EQ(converted.state, std::ios::eofbit | std::ios::failbit);
        EXPECT_TRUE(converted.threw);
    }
    std::remove(name.c_str());
}

TEST(ConvertStream, StringStreamThatThrowsConvertsEveryLineFirst)
{
    for (const std::string& text : texts_for_throwing_streams) {
        std::istringstream input(text);
        const throwing_run converted = read_throwing(input, convert_all);
        input.str(text);
        EXPECT_EQ(converted, read_throwing(input, getline_loop)) << "input: \"" << escaped(text) << '"';
        EXPECT_EQ(converted.output, reference_convert(text));
    }
    // A read error: the whole lines before it, then badbit and the failure.
    failing_read_buffer failing("1 2\n\n3 4\n5 6");
    std::istream input(&failing);
    const throwing_run converted = read_throwing(input, convert_all);
    EXPECT_EQ(converted.output, "1 1:2\n\n3 1:4\n");
    EXPECT_TRUE(converted.state & std::ios::badbit);
    EXPECT_TRUE(converted.threw);
}

// The output's own exception passes through, and the input is left with
// the exceptions it had.
TEST(ConvertStream, OutputThatThrowsKeepsTheInputsExceptions)
{
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += "1 2 3\n";
    std::istringstream input(text);
    input.exceptions(std::ios::badbit);
    full_disk_buffer full(1000);
    std::ostream output(&full);
    output.exceptions(std::ios::badbit);
    EXPECT_THROW(sparsify::convert_stream(input, output, test_path()), std::ios_base::failure);
    EXPECT_EQ(input.exceptions(), std::ios::badbit);
}

}  // namespace

namespace {

// A number's text, and how a failure message shows it: megabyte runs are
// shown by their length.
struct long_text {
    std::string text;
    std::string shown;
};

long_text operator+(long_text a, const long_text& b)
{
    a.text += b.text;
    a.shown += b.shown;
    return a;
}
long_text plain(const std::string& text) { return {text, text}; }
long_text run(std::size_t count, char c)
{
    std::string shown = "{";
    shown.append(std::to_string(count)).append(" x '").append(1, c).append("'}");
    return {std::string(count, c), shown};
}
long_text random_digits(std::size_t count, std::mt19937_64& random)
{
    std::string digits(count, '0');
    for (char& c : digits) c = static_cast<char>('1' + random() % 9);
    std::string shown = "{";
    shown.append(std::to_string(count)).append(" random digits}");
    return {digits, shown};
}

// An exponent `value` written with `leading_zeros` zeros before its digits.
long_text exponent(long long value, std::size_t leading_zeros = 0)
{
    return plain(value < 0 ? "e-" : "e+") + run(leading_zeros, '0') + plain(std::to_string(value < 0 ? -value : value));
}

void expect_number_same_as_reference(const long_text& number)
{
    const std::string line = "1 " + number.text + " 2";
    std::ostringstream expected;
    reference_convert_line(line, expected);
    EXPECT_EQ(convert_one_line(line), expected.str()) << "number: " << number.shown;
}

// Megabyte runs of digits move the decimal exponent far from what the
// explicit exponent says, and that exponent brings the value back into
// range: the count of each run must be exact, and the exponent's own
// leading zeros must not count.
TEST(ConvertLine, NumbersOfAnyLengthKeepTheirExponent)
{
    const struct {
        const char* input;
        const char* output;
    } literal_cases[] = {
        {"1e0000000000000000000000005", "100000\n"},
        {"1e-0000000000000000000000005", "1e-05\n"},
        {"1e18446744073709551621", "\n"},  // 2^64 + 5: too large, not 1e+05
        {"1e-18446744073709551621", "0\n"},
        {"1e9223372036854775808", "\n"},  // 2^63
        {"1e-9223372036854775809", "0\n"},
        {"1e4294967301", "\n"},  // 2^32 + 5
        {"1e-576460752303423488", "0\n"},  // 2^59
        {"1e5764607523034234885", "\n"},
        {"1e-57646075230342348805", "0\n"},
    };
    for (const auto& c : literal_cases) {
        EXPECT_EQ(convert_one_line(c.input), c.output) << "input line: \"" << c.input << '"';
        expect_same_as_reference(c.input);
    }

    // Just past where the count used to stop.
    constexpr std::size_t n = 1'000'001;
    EXPECT_EQ(convert_one_line((plain("0.") + run(n, '0') + plain("1e1000000")).text), "0.01\n");
    EXPECT_EQ(convert_one_line((plain("1") + run(n + 18, '0') + plain("e-1000000")).text), "1e+19\n");

    // Each number as a text whose first significant digit has the decimal
    // exponent `leading` before its explicit exponent.
    struct shape {
        long_text text;
        long long leading;
    };
    std::vector<shape> shapes;
    std::mt19937_64 random(8);
    constexpr auto count = static_cast<long long>(n);
    // A digit, a tie at the 7th digit, a carry into the next power of ten,
    // and more digits than the fast path keeps.
    for (const char* const digits : {"1", "1234565", "9999995", "12345678901234567890123"}) {
        const auto length = static_cast<long long>(std::strlen(digits));
        // Zeros after the point, before the digits.
        shapes.push_back({plain("0.") + run(n, '0') + plain(digits), -count - 1});
        shapes.push_back({plain("-") + run(n, '0') + plain(".") + run(n, '0') + plain(digits), -count - 1});
        // Zeros after the digits, before the point and after it.
        shapes.push_back({plain(digits) + run(n, '0'), length - 1 + count});
        shapes.push_back({plain(digits) + run(n, '0') + plain(".") + run(n, '0'), length - 1 + count});
        shapes.push_back({plain("+") + run(n, '0') + plain(digits) + run(n, '0'), length - 1 + count});
    }
    // Nonzero digits all along.
    shapes.push_back({random_digits(n, random), count - 1});
    shapes.push_back({random_digits(n, random) + plain(".") + random_digits(n, random), count - 1});
    shapes.push_back({plain("0.") + run(n, '0') + random_digits(n, random), -count - 1});
    shapes.push_back({plain("7.") + random_digits(n, random), 0});
    shapes.push_back({plain("1") + run(n, '0') + plain("1"), count});

    for (const auto& s : shapes) {
        // Back to around 1, 1e+19, 1e+100, and to the edges of the plain
        // notation and of the double's range.
        for (const long long target : {0LL, -5LL, 19LL, 100LL, 309LL, -330LL})
            expect_number_same_as_reference(s.text + exponent(target - s.leading));
        expect_number_same_as_reference(s.text + exponent(-s.leading, 30));
    }

    // A megabyte of leading zeros in the exponent, on the fast path and on
    // the exact one (more digits than the fast path keeps), within range and
    // beyond it.
    constexpr std::size_t mega = std::size_t{1} << 20;
    const long_text many_digits = plain("12345678901234567890123");
    for (const long_text& number : {plain("1") + exponent(5, mega), plain("1") + exponent(-5, mega),
                                    plain("0.") + run(n, '0') + plain("1") + exponent(count + 1, mega),
                                    plain("1") + run(n, '0') + exponent(19 - count, mega),
                                    many_digits + exponent(-22, mega), many_digits + exponent(400, mega),
                                    many_digits + exponent(-400, mega), plain("1") + exponent(400, mega)})
        expect_number_same_as_reference(number);
}

}  // namespace

namespace {

// The words of `text` as a path's find_words gives them, `text` followed by
// the padding the conversion reads past a line.
std::vector<const char*> found_words(const sparsify::number_path& path, const std::string& text)
{
    const int wanted = static_cast<int>(text.size()) + 1;
    std::vector<const char*> words(static_cast<std::size_t>(wanted) + 80);
    sparsify::word_scan scan{text.data(), 1};
    const int count = path.find_words(scan, text.data() + text.find_last_of('\n'), words.data(), wanted);
    words.resize(static_cast<std::size_t>(count));
    return words;
}

// A word as a failure message shows it: up to its white space.
std::string shown_word(const char* word)
{
    if (*word == '\n') return "\\n";
    return escaped(std::string_view(word, std::strcspn(word, " \t\n\v\f\r")));
}

// Every lane of every batch, as the batches of a stream take the words: on
// the path under test, its line breaks marked whichever writer reads them
// (with nothing written, neither negative nor settled), and the rest as the
// portable path gives them: the same settled and negative lanes, and the
// same text for each settled number (the text of a word left unsettled is
// the path's own).
void expect_lanes_as_portable(const std::string& lines)
{
    const sparsify::number_path& path = test_path();
    const sparsify::number_path& portable = sparsify::number_paths()[0];
    const std::string text = lines + std::string(sparsify::line_padding, ' ');
    const std::vector<const char*> words = found_words(path, text);
    ASSERT_EQ(words, found_words(portable, text));
    for (std::size_t first = 0; first < words.size(); first += sparsify::max_short_numbers) {
        const int count = static_cast<int>(std::min<std::size_t>(sparsify::max_short_numbers, words.size() - first));
        // As the stream's batches fill their last group of eight.
        const char* batch[sparsify::max_short_numbers];
        for (int i = 0; i < sparsify::max_short_numbers; ++i) batch[i] = i < count ? words[first + i] : words[first];
        sparsify::short_numbers got{};
        sparsify::short_numbers expected{};
        path.convert_short_numbers(batch, count, got);
        portable.convert_short_numbers(batch, count, expected);
        for (int lane = 0; lane < count; ++lane) {
            SCOPED_TRACE("lane " + std::to_string(lane) + " of a batch of " + std::to_string(count) + ", word \"" +
                         shown_word(batch[lane]) + "\" at byte " + std::to_string(batch[lane] - text.data()));
            const auto bit = [lane](std::uint32_t bits) { return (bits >> lane & 1) != 0; };
            EXPECT_EQ(bit(got.breaks), *batch[lane] == '\n');
            if (*batch[lane] == '\n') {
                EXPECT_EQ(got.written[lane], 0);
                EXPECT_FALSE(bit(got.negative));
                EXPECT_FALSE(bit(got.settled));
            }
            EXPECT_EQ(bit(got.settled), bit(expected.settled));
            EXPECT_EQ(bit(got.negative), bit(expected.negative));
            if (bit(got.settled) && bit(expected.settled)) {
                ASSERT_EQ(got.written[lane], expected.written[lane]);
                EXPECT_EQ(0, std::memcmp(&got.text[lane], &expected.text[lane], got.written[lane]));
            }
        }
        // Nothing is marked past the words counted.
        const std::uint32_t counted = count < 32 ? (std::uint32_t{1} << count) - 1 : ~std::uint32_t{0};
        EXPECT_EQ(got.breaks & ~counted, 0u);
        EXPECT_EQ(got.settled & ~counted, 0u);
        if (::testing::Test::HasFailure()) return;  // the first batch that fails is enough
    }
}

// The lanes of hand-made texts: line breaks among numbers, empty lines, a
// run of line breaks longer than a batch, and words and line breaks at
// every place around the edges of the 64-byte windows.
TEST(ShortNumbers, LineBreaksAndLanesAsOnThePortablePath)
{
    expect_lanes_as_portable("1 -2 3.5\n4\n-0.0001 +7 123456\n");
    expect_lanes_as_portable("\n\n1\n\n-2.5 3\n\n\n0\n");
    expect_lanes_as_portable(std::string(100, '\n'));
    expect_lanes_as_portable("1\n" + std::string(40, '\n') + "2 3\n");
    // Settled, unsettled and line breaks side by side.
    expect_lanes_as_portable("-3.141593 1e5 0123 1234567 x 12.345678901234567 -\n+.5 9.9999995 \t7\r\n- 5.\n");
    std::string edges;
    for (int shift = 0; shift < 70; ++shift) {
        edges += std::string(static_cast<std::size_t>(shift), ' ');
        edges += "-12.5 7\n\n0.0001 999999 \n";
        edges += std::string(static_cast<std::size_t>(shift % 9), '\n');
    }
    expect_lanes_as_portable(edges);
}

}  // namespace
