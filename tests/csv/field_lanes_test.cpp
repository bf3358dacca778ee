// The search for a table's fields (find_fields, field_scan.hpp) on the path
// under test (path_main.cpp) against the portable path, call by call, as the
// batch reading (table_batches.cpp) drives it: the count each call returns,
// the positions it stores, the view it writes (or, at --precision=keep, the
// plain numbers' marks), and the scan it leaves (its window, the quote and
// separator carried to the next window, the window left to the rules). The
// paths share the search's logic and differ in how they mark a window's
// bytes, store its view and its positions: a lane a path marks or stores
// otherwise is a field the batches read otherwise.

#include "conversion/test_path.hpp"
#include "numbers/padded_text.hpp"
#include "paths/field_scan.hpp"
#include "paths/number_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace sparsify {
namespace {

// How a table is searched: its delimiter (' ' for runs of blanks), a decimal
// comma, or the plain numbers' marks of --precision=keep in place of a view.
struct scan_mode {
    char delimiter;
    bool comma_point = false;
    bool plain = false;
};

std::string mode_name(const scan_mode& mode)
{
    std::string name = mode.delimiter == '\t' ? "tab" : mode.delimiter == ' ' ? "blank" : std::string(1, mode.delimiter);
    if (mode.comma_point) name += ", decimal comma";
    if (mode.plain) name += ", plain marks";
    return name;
}

// One path's search of a text: its own copy of the text, its view and its
// lists, so that what a path writes is compared by offset.
struct search {
    std::vector<char> text;
    std::vector<char> view;
    std::vector<const char*> fields;
    std::vector<std::uint64_t> plain;
    std::vector<std::uint64_t> zero;
    std::vector<std::uint64_t> lane_breaks;
    std::vector<std::uint64_t> lane_zeros;
    plain_marks marks{};
    zero_lanes zeros{};
    field_scan scan{};
    int count = 0;  // positions stored in the run

    search(const std::string& bytes, int per_run)
        : text(bytes.begin(), bytes.end()),
          view(bytes.size() + window_size, '\xA5'),
          fields(static_cast<std::size_t>(word_room(per_run)), nullptr),
          plain(bytes.size() / 64 + 3, 0),
          zero(bytes.size() / 64 + 3, 0),
          lane_breaks(static_cast<std::size_t>(word_room(per_run)) / 64 + 1, 0),
          lane_zeros(lane_breaks.size(), 0)
    {
    }

    const char* base() const { return scan.plain != nullptr ? text.data() : view.data(); }
    std::ptrdiff_t at(const char* p) const { return p - base(); }
};

// A run of the search from the line that starts at `start`, as the batch
// reading starts one. All that the test knows of field_scan's members is
// here and in `expect_same_scan`.
void start_run(search& s, std::size_t start, const scan_mode& mode)
{
    s.marks = {s.text.data(), s.plain.data(), s.zero.data(), {}, s.lane_breaks.data(), 0};
    char* const view = mode.plain ? s.text.data() : s.view.data();
    s.scan = field_scan{s.text.data() + start, view + start, mode.delimiter, 1, 0, nullptr, mode.plain ? &s.marks : nullptr, mode.comma_point};
    // The zeros' lanes in every mode, as the batch reading asks for them
    // where it drops the zeros; the line breaks' lanes then come from the
    // plain marks or from these.
    s.zeros = {s.lane_zeros.data(), s.lane_breaks.data(), 0};
    s.scan.zeros = &s.zeros;
    std::fill(s.lane_breaks.begin(), s.lane_breaks.end(), 0);
    std::fill(s.lane_zeros.begin(), s.lane_zeros.end(), 0);
    s.count = 0;
}

std::string first_difference(const std::vector<std::uint64_t>& got, const std::vector<std::uint64_t>& expected);

// The state each call leaves, the path's against the portable path's.
void expect_same_scan(const search& got, const search& expected)
{
    EXPECT_EQ(got.scan.window - got.text.data(), expected.scan.window - expected.text.data()) << "the next window";
    EXPECT_EQ(got.at(got.scan.view), expected.at(expected.scan.view)) << "the next window's view";
    EXPECT_EQ(got.scan.after_separator, expected.scan.after_separator) << "a field starting at the next window";
    EXPECT_EQ(got.scan.in_quote, expected.scan.in_quote) << "the next window starting inside quotes";
    const auto irregular = [](const search& s) { return s.scan.irregular == nullptr ? -1 : s.scan.irregular - s.text.data(); };
    EXPECT_EQ(irregular(got), irregular(expected)) << "the window left to the rules";
    EXPECT_EQ(first_difference(got.lane_breaks, expected.lane_breaks), "") << "the line breaks' lanes";
    EXPECT_EQ(first_difference(got.lane_zeros, expected.lane_zeros), "") << "the zeros' lanes";
    if (got.scan.plain != nullptr) {
        EXPECT_EQ(first_difference(got.plain, expected.plain), "") << "the plain numbers' marks";
        EXPECT_EQ(first_difference(got.zero, expected.zero), "") << "the plain zeros' marks";
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got.marks.carries[i], expected.marks.carries[i]) << "carry " << i;
    }
}

std::string shown(const char* p, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < ' ' || c >= 127) out += "\\x" + std::string(1, "0123456789abcdef"[c / 16]) + "0123456789abcdef"[c % 16];
        else out += static_cast<char>(c);
    }
    return out;
}

// Where two bitmaps of a bit per byte first differ, as "byte N", or "".
std::string first_difference(const std::vector<std::uint64_t>& got, const std::vector<std::uint64_t>& expected)
{
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        if (got[i] != expected[i]) return "byte " + std::to_string(64 * i + static_cast<std::size_t>(std::countr_zero(got[i] ^ expected[i])));
    return got.size() == expected.size() ? "" : "the sizes";
}

// The positions the contract asks for, read byte by byte from the text:
// each line's '\n' (none inside quotes), and each field's first byte, in [from, to) of lines
// whose quotes open and close whole fields. A field starts after the
// delimiter (an empty field's start is the next delimiter), or under blanks
// after a run of spaces, tabs and the '\r' of a CR LF; the first at the
// line's start; none at the '\n'.
std::vector<std::ptrdiff_t> positions_by_bytes(const std::string& text, std::size_t from, std::size_t to, char delimiter)
{
    std::vector<std::ptrdiff_t> positions;
    bool quoted = false;
    bool after_separator = true;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        const bool line_return = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        // A '\n' inside quotes is its field's text, not a line's end.
        const bool line_end = c == '\n' && !quoted;
        const bool separator = line_end || (!quoted && (delimiter == ' ' ? c == ' ' || c == '\t' || line_return : c == delimiter));
        const bool starts = after_separator && !line_end && !(delimiter == ' ' && separator);
        if (starts || line_end) positions.push_back(static_cast<std::ptrdiff_t>(i));
        quoted ^= c == '"';
        after_separator = separator;
    }
    return positions;
}

// Searches `lines` (whole lines, then `after` bytes that lie past the last
// line) on the path under test and on the portable path, run by run and
// call by call, each call asking for the next of `wanted`, and compares
// everything each call leaves. Returns the number of positions compared.
std::size_t expect_fields_as_portable(const std::string& lines, const std::string& after, const scan_mode& mode, const std::vector<int>& wanted,
                                      int per_run)
{
    SCOPED_TRACE("under " + mode_name(mode) + ", " + std::to_string(per_run) + " positions a run");
    const number_path& path = test_path();
    const number_path& portable = number_paths()[0];
    // What follows the lines in a block, then the padding every text has.
    const std::string bytes = lines + after + std::string(line_padding + 2 * window_size, '\n');
    const std::size_t last_at = lines.rfind('\n');
    if (last_at == lines.npos) return 0;
    search got(bytes, per_run);
    search expected(bytes, per_run);
    std::size_t compared = 0;
    std::size_t call = 0;
    for (std::size_t start = 0; start <= last_at;) {
        start_run(got, start, mode);
        start_run(expected, start, mode);
        const char* const got_last = got.text.data() + last_at;
        const char* const expected_last = expected.text.data() + last_at;
        while (expected.count < per_run && expected.scan.window <= expected_last && expected.scan.irregular == nullptr) {
            const int asked = std::min(per_run - expected.count, wanted[call++ % wanted.size()]);
            const char* const window = expected.scan.window;
            SCOPED_TRACE("a call for " + std::to_string(asked) + " from byte " + std::to_string(window - expected.text.data()) + ": \"" +
                         shown(window, std::min<std::size_t>(2 * window_size, static_cast<std::size_t>(expected_last + 1 - window))) + "\"");
            got.marks.lane = got.zeros.lane = got.count;
            expected.marks.lane = expected.zeros.lane = expected.count;
            const int got_count = path.find_fields(got.scan, got_last, got.fields.data() + got.count, asked);
            const int expected_count = portable.find_fields(expected.scan, expected_last, expected.fields.data() + expected.count, asked);
            EXPECT_EQ(got_count, expected_count) << "the count";
            for (int i = 0; i < std::min(got_count, expected_count); ++i) {
                const auto p = static_cast<std::size_t>(expected.count + i);
                EXPECT_EQ(got.at(got.fields[p]), expected.at(expected.fields[p])) << "position " << p << " of the run";
            }
            expect_same_scan(got, expected);
            if (!mode.plain) {
                const auto mismatch = std::mismatch(got.view.begin(), got.view.end(), expected.view.begin());
                EXPECT_TRUE(mismatch.first == got.view.end())
                    << "the view differs at byte " << (mismatch.first - got.view.begin()) << ": \\x" << std::hex
                    << static_cast<int>(static_cast<unsigned char>(*mismatch.first)) << " where the portable path has \\x"
                    << static_cast<int>(static_cast<unsigned char>(*mismatch.second));
            } else {
                EXPECT_TRUE(got.text == expected.text) << "the text itself changed";
            }
            if (::testing::Test::HasFailure()) return compared;
            compared += static_cast<std::size_t>(expected_count);
            got.count += got_count;
            expected.count += expected_count;
        }
        // The portable path's positions as the bytes give them.
        std::vector<std::ptrdiff_t> run_positions;
        for (int i = 0; i < expected.count; ++i) run_positions.push_back(expected.at(expected.fields[static_cast<std::size_t>(i)]));
        const std::size_t searched = std::min(static_cast<std::size_t>(expected.scan.window - expected.text.data()), last_at + 1);
        const std::vector<std::ptrdiff_t> by_bytes = positions_by_bytes(bytes, start, searched, mode.delimiter);
        const auto [differs, by_bytes_differs] = std::mismatch(run_positions.begin(), run_positions.end(), by_bytes.begin(), by_bytes.end());
        EXPECT_TRUE(differs == run_positions.end() && by_bytes_differs == by_bytes.end())
            << "the run from byte " << start << " stores position " << (differs - run_positions.begin()) << " at byte "
            << (differs == run_positions.end() ? -1 : *differs) << ", where the bytes give "
            << (by_bytes_differs == by_bytes.end() ? -1 : *by_bytes_differs);
        // A lane marked a zero is a field `0` that its next byte ends, and
        // a line break's lane a '\n'.
        for (int i = 0; i < expected.count; ++i) {
            const auto lane = static_cast<std::size_t>(i);
            const char* const p = expected.fields[lane] - expected.base() + expected.text.data();
            if ((expected.lane_breaks[lane / 64] >> (lane % 64) & 1) != (*p == '\n')) {
                ADD_FAILURE() << "lane " << i << " of the run from byte " << start << " is marked a line break or not, against its byte";
            }
            if ((expected.lane_zeros[lane / 64] >> (lane % 64) & 1) == 0) continue;
            const char next = p[1];
            const bool ends = next == '\n' || (next == '\r' && p[2] == '\n') ||
                              (mode.delimiter == ' ' ? next == ' ' || next == '\t' : next == mode.delimiter);
            if (*p != '0' || !ends) ADD_FAILURE() << "lane " << i << " of the run from byte " << start << " is marked a zero: \"" << shown(p, 3) << "\"";
        }
        if (::testing::Test::HasFailure()) return compared;
        // The next run starts at the line after the last one the run ended,
        // or after the window left to the rules, as the batches and the
        // rules between them go on.
        std::size_t next = expected.scan.irregular != nullptr ? static_cast<std::size_t>(expected.scan.irregular - expected.text.data()) : start;
        for (int i = expected.count - 1; i >= 0 && expected.scan.irregular == nullptr; --i) {
            const char* const p = expected.fields[static_cast<std::size_t>(i)];
            if (*(p - expected.base() + expected.text.data()) == '\n') {
                next = static_cast<std::size_t>(expected.at(p));
                break;
            }
        }
        next = lines.find('\n', next);
        if (next == lines.npos) break;
        start = next + 1;
    }
    return compared;
}

const scan_mode every_mode[] = {
    {','}, {';'}, {'|'}, {'\t'}, {' '}, {',', false, true}, {'\t', false, true}, {' ', false, true}, {';', true}, {' ', true}, {'\t', true},
};

// Every call count the batches ask for, and the smallest, so that a search
// stops in every kind of window.
const std::vector<int> wanted_counts = {4096, 1, 7, 32, 2, 100, 63, 64, 3};

void expect_in_every_mode(const std::string& lines, const std::string& after = "")
{
    for (const scan_mode& mode : every_mode) {
        for (const int per_run : {100000, 200, 37}) {
            expect_fields_as_portable(lines, after, mode, wanted_counts, per_run);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// Lines a byte longer each, so that every field, quote, delimiter and line
// break of `line` falls on every byte of a window and across its edge.
std::string shifted(const std::string& line, int shifts = 2 * window_size + 1)
{
    std::string text;
    for (int pad = 0; pad < shifts; ++pad) text += std::string(static_cast<std::size_t>(pad), 'x') + line;
    return text;
}

TEST(FieldLanes, CommonShapesAtEveryOffset)
{
    expect_in_every_mode(shifted(",1,-2.5, 3 ,\"a,b\",\"\"\"\",,NA,0.00\n"));
    expect_in_every_mode(shifted(";1,5;2.5|7\t8 ;\"x;y\";;\r\n"));
    expect_in_every_mode(shifted(" 1  -2\t\t\"a b\" 0 \t\r\n"));
    expect_in_every_mode(shifted("\t\t1\t\"\t\"\t \t2\r\n"));
    expect_in_every_mode(shifted(",1,\r\n\n\r\n,\n"));
}

TEST(FieldLanes, ControlsAndReturns)
{
    // '\v', '\f' and a '\r' that does not end the line glue a number to its
    // next bytes; a '\r' before the '\n' does not.
    expect_in_every_mode(shifted(",1\v,2\f,3\r,4 \r\n"));
    expect_in_every_mode(shifted(" 1\v 2\f 3\r 4\r\r\n"));
    // A '\r' last in a window, its '\n' first in the next.
    expect_in_every_mode(shifted(",\r", 3 * window_size) + "\n");
    expect_in_every_mode(shifted("\r\n\r\r\n", 3 * window_size));
}

TEST(FieldLanes, QuotesAcrossWindows)
{
    // Quoted fields longer than a window, with delimiters, blanks, returns
    // and doubled quotes inside, carried from window to window.
    std::string inside;
    for (int i = 0; i < 300; ++i) inside += i % 7 == 0 ? "\"\"" : i % 5 == 0 ? "," : i % 11 == 0 ? "\r" : i % 3 == 0 ? " " : "y";
    expect_in_every_mode(shifted("1,\"" + inside + "\",2\n", 70));
    expect_in_every_mode(shifted("\"" + inside + "\" \"\" \"a\"\r\n", 70));
    expect_in_every_mode(shifted("\"" + std::string(64, '"') + "\",1\n"));
}

TEST(FieldLanes, WindowsLeftToTheRules)
{
    // Quotes out of the common shape, and line breaks inside quotes (no
    // line's end, and searched on), at every offset: the window left is the
    // same on every path, and so is everything before it.
    expect_in_every_mode(shifted("1,\"2\"x,3\n"));
    expect_in_every_mode(shifted("1,x\"2\",3\n"));
    expect_in_every_mode(shifted("1 \"2\"\r 3\n"));
    expect_in_every_mode(shifted("1,\"2\n3\",4\n"));
    expect_in_every_mode(shifted("1,\"2\r\n3\"\r\n"));
    expect_in_every_mode(shifted("\"\"\"\n"));
}

TEST(FieldLanes, NothingPastTheLastLineCounts)
{
    // Quotes, delimiters and a line break inside quotes after the last
    // line, in the last window.
    for (const std::string after : {"\"", "\"\n\"", ",,,\"a", "\r", "x\"\n", "\"\"\"\n\n"}) {
        expect_in_every_mode(shifted("1,2\n", 70), after);
        expect_in_every_mode(shifted("1 \"a\"\r\n", 70), after);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FieldLanes, LongLines)
{
    std::string line;
    for (int i = 0; i < 700; ++i) line += std::to_string(i * 37 % 1000) + (i % 9 == 0 ? ", " : ",");
    expect_in_every_mode(line + "\n" + line + "\r\n" + line.substr(0, 999) + "\n");
}

// A field as tables hold them, and now and then as they should not.
std::string random_field(std::mt19937_64& random, char delimiter, bool clean)
{
    static const char* const fields[] = {
        "1",      "-2.5",    "0",      "0.00",   "+7",     "1e5",   "-0.0001",  "123456789", "3.1415926", "12,5", "1.5.3", "abc",
        "NA",     "",        "\"\"",   "\"x\"",  "\"1.5\"", "\"a,b\"", "\"a b\"",  "\"a\"\"b\"", "\"a;b|c\"", " 1 ",  "\t2\t", "1 2",
        "\"\r\"", "x\ry",    "1\v",    "\f2",    "-",      ".5",    "5.",       "\"\"\"\"",
        // Out of the common shape: the rest of the window goes to the rules.
        "\"a\"x", "a\"b", "\"a\n b\"", "\"",
    };
    constexpr std::size_t count = sizeof fields / sizeof *fields;
    const auto below = [&random](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
    std::string field;
    if (below(40) == 0) {
        // A long one, past a window.
        const bool quoted = below(2) == 0;
        if (quoted) field += '"';
        for (std::size_t i = 0, size = 60 + below(100); i < size; ++i) field += "0123456789 .,;|\t"[below(quoted ? 16 : 11)];
        if (quoted) field += '"';
        return field;
    }
    // The common fields most of the time, so that most windows are kept.
    field = below(4) != 0 ? fields[below(12)] : fields[below(clean ? count - 4 : count)];
    if (delimiter == ' ') std::replace(field.begin(), field.end(), ' ', '_');
    return field;
}

std::string random_table(std::mt19937_64& random, char delimiter, bool clean)
{
    const auto below = [&random](std::uint64_t n) { return static_cast<std::size_t>(random() % n); };
    std::string text;
    const std::size_t fields = 1 + below(below(8) == 0 ? 60 : 8);
    for (std::size_t line = 0, lines = 1 + below(60); line < lines; ++line) {
        const std::size_t count = below(10) == 0 ? below(2 * fields + 1) : fields;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) text += delimiter == ' ' ? std::string(1 + below(3), below(3) == 0 ? '\t' : ' ') : std::string(1, delimiter);
            text += random_field(random, delimiter, clean);
        }
        text += below(3) == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST(FieldLanes, RandomTables)
{
    std::mt19937_64 random(20270103);
    std::size_t compared = 0;
    for (int table = 0; table < 3000; ++table) {
        const scan_mode& mode = every_mode[static_cast<std::size_t>(table) % (sizeof every_mode / sizeof *every_mode)];
        // Every other table is all in the common shape, searched whole.
        const bool clean = table % 2 == 0;
        const std::string lines = random_table(random, mode.delimiter, clean);
        const std::string after = random_field(random, mode.delimiter, false) + random_field(random, mode.delimiter, false);
        std::vector<int> wanted;
        for (int i = 0; i < 5; ++i) wanted.push_back(1 + static_cast<int>(random() % (random() % 2 == 0 ? 8 : 200)));
        const int per_run = random() % 3 == 0 ? 100000 : 20 + static_cast<int>(random() % 300);
        SCOPED_TRACE("table " + std::to_string(table));
        compared += expect_fields_as_portable(lines, after, mode, wanted, per_run);
        if (::testing::Test::HasFailure()) return;
    }
    // The tables are searched, not all left to the rules.
    EXPECT_GT(compared, 100000u);
}

}  // namespace
}  // namespace sparsify
