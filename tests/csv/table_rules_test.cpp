// The table rules one function at a time, as docs/sparsify-csv.md states
// them: the split of a line into fields, what a field's text is (a number,
// a missing value, or neither), how a number is written, and what the first
// line and the options make of a table. Each case is named for the edge it
// guards; the batches (field_scan_test, field_lanes_test) and the command
// line (csv_cli_test.py, csv_differential_test.py) are tested elsewhere.

#include <sparsify/csv_conversion.hpp>

#include "cli/column_words.hpp"
#include "csv/fields.hpp"
#include "csv/table.hpp"
#include "csv/values.hpp"
#include "io/output_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparsify {
namespace {

// A text with its control bytes shown, for the failure messages.
std::string shown(std::string_view text)
{
    // The text is built byte by byte: a tab and a CR get their usual escapes, and the other bytes
    // below the space get "\x" with two hex digits, so '\v', byte 11, shows as "\x0b". Bytes from
    // the space up are copied as they are, those of a byte order mark too.
    std::string out;
    for (const char c : text) {
        // A tab and a CR are tested before the general branch, which would otherwise show them as
        // \x09 and \x0d. In that branch `c % 16` needs no cast of its own: the byte is known to
        // lie below 32 there, so it is not negative even where char is signed.
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (static_cast<unsigned char>(c) < ' ') out += std::string("\\x") + "0123456789abcdef"[static_cast<unsigned char>(c) / 16] + "0123456789abcdef"[c % 16];
        else out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Splitting a line into fields

// A line's fields as the rules read them, one after another: each field's
// unquoted text in brackets, a quoted one marked q, then the status that
// ended the line where it is not a field's being last ("open_quote@5": the
// fault, at byte 5). A piece of a line (`line_ends` false) ends at
// "incomplete@N", where the unread text starts.
std::string split_line(std::string_view line, char delimiter, bool line_ends = true)
{
    // `p` moves from field to field while line.data() stays the origin, so the positions written
    // after "@" are byte offsets in the whole line and not in the field.
    const char* p = line.data();
    const char* const end = p + line.size();
    std::string out;
    // A line of n bytes has at most n + 1 fields, as ",," has three. The bound allows n + 2 calls,
    // one more for a call that reports the line's end or an incomplete rest. A splitter that goes
    // on past that shows as " endless" in the comparison, where an open loop would hang the test.
    for (int fields = 0; fields <= static_cast<int>(line.size()) + 1; ++fields) {
        const field_split field = split_field(p, end, line_ends, delimiter);
        // Appended rather than "@" + to_string(...), which g++ 12 for
        // s390x takes for an overlapping copy (-Wrestrict).
        const auto at = [&](const char* where) {
            std::string text(1, '@');
            text += std::to_string(where - line.data());
            return text;
        };
        // Only a `field` status goes on to the code below. The other four end the text at once but
        // keep the fields read before, so "1,\"2,3" gives "[1] open_quote@2". What `next` points
        // at depends on the status: the opening quote for an open quote, the first byte of the
        // offending text for text after a quote, and the start of the unread field for an
        // incomplete one.
        switch (field.status) {
        case split_status::field: break;
        case split_status::line_end: return out + " end" + at(field.next);
        case split_status::incomplete: return out + " incomplete" + at(field.next);
        case split_status::open_quote: return out + " open_quote" + at(field.next);
        case split_status::text_after_quote: return out + " text_after_quote" + at(field.next);
        }
        // The brackets make an empty field visible, and the mark keeps a quoted empty field,
        // "q[]", apart from a plain one, "[]". unquoted() has already dropped the outer quotes and
        // made one quote of each pair, so "a\"\"b" in quotes appears as q[a"b].
        out += (field.quoted ? "q[" : "[") + unquoted(field) + "]";
        // This must come before the check for progress: in "1," the last field is empty and starts
        // at the line's end, so it has no byte to move past.
        if (field.last) return out;
        // A field that is not the last must take at least the delimiter after it and must stay
        // within the line. Without this check a wrong `next` would read the same field over and
        // over, or send the next call outside the text.
        if (field.next <= p || field.next > end) return out + " no progress";
        p = field.next;
    }
    return out + " endless";
}

// One line and what split_line should make of it. The same type serves whole lines and pieces;
// which of the two is meant is decided by the test that walks the table, not by the case.
struct split_case {
    const char* name;
    std::string_view line;
    // A ' ' here selects the blank rules, under which a run of spaces and tabs separates two
    // fields; any other character ends a field each time it occurs.
    char delimiter;
    // The expected text in split_line's notation, compared as a whole, so a case fixes the fields,
    // their quoting and the position of a fault together.
    const char* fields;
};

// Whole lines: the text has neither the '\n' nor the '\r' before it.
const split_case whole_lines[] = {
    {"one field", "1", ',', "[1]"},
    {"every delimiter ends a field", "1,,3", ',', "[1][][3]"},
    {"an empty line is one empty field", "", ',', "[]"},
    {"a delimiter last leaves an empty last field", "1,", ',', "[1][]"},
    {"a delimiter first leaves an empty first field", ",1", ',', "[][1]"},
    {"only delimiters", ",,", ',', "[][][]"},
    {"blanks around a field are not part of it", " 1 ,\t2\t, 3", ',', "[1][2][3]"},
    {"blanks inside a field are", "a b , c\td", ',', "[a b][c\td]"},
    {"a field of blanks is empty", "1,  ,3", ',', "[1][][3]"},
    {"semicolon", "1;2.5;x", ';', "[1][2.5][x]"},
    {"pipe", "a|b||", '|', "[a][b][][]"},
    {"other delimiters are text", "1;2|3,4", ',', "[1;2|3][4]"},
    {"quoted field", "\"a\",b", ',', "q[a][b]"},
    {"quotes hold the delimiter", "\"a,b\",c", ',', "q[a,b][c]"},
    {"doubled quote inside stands for one", "\"a\"\"b\",c", ',', "q[a\"b][c]"},
    {"only a doubled quote inside", "\"\"\"\"", ',', "q[\"]"},
    {"empty quoted field", "\"\",1", ',', "q[][1]"},
    {"quoted field last", "1,\"x\"", ',', "[1]q[x]"},
    {"blanks before the opening quote", "  \"a\",1", ',', "q[a][1]"},
    {"blanks after the closing quote", "\"a\" \t,1", ',', "q[a][1]"},
    {"blanks inside the quotes are kept", "\" a \",1", ',', "q[ a ][1]"},
    {"quotes hold a CR", "\"a\rb\",1", ',', "q[a\rb][1]"},
    {"a quote inside an unquoted field is text", "a\"b,c", ',', "[a\"b][c]"},
    {"a quote after blanks that follow text is text", "a \"b\",c", ',', "[a \"b\"][c]"},
    {"text after the closing quote", "\"2\"x,3", ',', " text_after_quote@3"},
    {"text after blanks after the closing quote", "\"2\" x,3", ',', " text_after_quote@4"},
    {"a third quote after a pair", "\"a\"\"\"b", ',', " text_after_quote@5"},
    {"a lone CR after the closing quote is text", "\"2\"\r,3", ',', " text_after_quote@3"},
    {"a CR last after the closing quote is text too", "1,\"2\"\r", ',', "[1] text_after_quote@5"},
    {"a quote open at the line's end", "1,\"2,3", ',', "[1] open_quote@2"},
    {"a lone quote", "\"", ',', " open_quote@0"},
    {"a doubled quote does not close", "\"a\"\"", ',', " open_quote@0"},
    {"a CR in an unquoted field is part of it", "1\r,2", ',', "[1\r][2]"},
    {"a CR does not trim as a blank", "1,2 \r", ',', "[1][2 \r]"},
    {"a vertical tab does not trim as a blank", "\v1,2", ',', "[\v1][2]"},
    // Under tab, every tab ends a field; spaces still surround one.
    {"tab: every tab ends a field", "1\t\t3", '\t', "[1][][3]"},
    {"tab: a tab first is an empty field", "\t1", '\t', "[][1]"},
    {"tab: spaces around a field", " 1 \t 2 ", '\t', "[1][2]"},
    {"tab: a comma is text", "1,5\t2", '\t', "[1,5][2]"},
    {"tab: blanks after a closing quote", "\"a\" \t1", '\t', "q[a][1]"},
    {"tab: a tab inside quotes", "\"a\tb\"\t1", '\t', "q[a\tb][1]"},
    // Under blank, runs of spaces and tabs separate the fields, and blanks
    // at the ends of a line are ignored.
    {"blank: runs of spaces and tabs", "1  2\t \t3", ' ', "[1][2][3]"},
    {"blank: blanks at the ends are ignored", " \t1 2 \t", ' ', "[1][2]"},
    {"blank: an empty line has no field", "", ' ', " end@0"},
    {"blank: a line of blanks has no field", " \t ", ' ', " end@3"},
    {"blank: a comma is text", "1,5 2", ' ', "[1,5][2]"},
    {"blank: quotes hold blanks", "\"a b\" c", ' ', "q[a b][c]"},
    {"blank: a quoted field last", "1 \"x y\"", ' ', "[1]q[x y]"},
    {"blank: blanks after the closing quote", "\"a\"  \t", ' ', "q[a]"},
    {"blank: text right after the closing quote", "\"a\"b c", ' ', " text_after_quote@3"},
    {"blank: a CR right after the closing quote", "\"a\"\r c", ' ', " text_after_quote@3"},
    {"blank: an empty quoted field", "1 \"\" 2", ' ', "[1]q[][2]"},
    {"blank: a quote open at the line's end", "1 \"a b", ' ', "[1] open_quote@2"},
    {"blank: a CR in a field is text", "1\r 2", ' ', "[1\r][2]"},
};

// Here the text's end is the line's end, so nothing may come out as incomplete: an open quote is a
// fault, and a closing quote as the last byte does close its field. "1,,3" runs through three
// calls, giving [1], then an empty field between the two commas, then [3] as the last.
TEST(SplitField, WholeLines)
{
    for (const split_case& c : whole_lines)
        EXPECT_EQ(split_line(c.line, c.delimiter), c.fields) << c.name << ": \"" << shown(c.line) << "\"";
}

// A piece of a line that goes on past the text: a field that may go on is
// left for the next piece, and nothing is read of it.
const split_case pieces[] = {
    {"a field at the piece's end may go on", "1,2", ',', "[1] incomplete@2"},
    {"a delimiter last: the next field may be empty or not", "1,", ',', "[1] incomplete@2"},
    {"a quote open at the end is no error yet", "1,\"a,b", ',', "[1] incomplete@2"},
    {"a closing quote last may be the first of a pair", "\"a\"", ',', " incomplete@0"},
    {"a CR after the closing quote may be the line's break", "\"a\"\r", ',', " incomplete@0"},
    {"blanks after the closing quote may precede the delimiter", "\"a\"  ", ',', " incomplete@0"},
    {"a closed quote and its delimiter", "\"a\",", ',', "q[a] incomplete@4"},
    {"text after the closing quote fails at once", "\"a\"x", ',', " text_after_quote@3"},
    {"blank: blanks last may be followed by a field", "1  ", ' ', "[1] incomplete@3"},
    {"blank: a field last may go on", "1 2", ' ', "[1] incomplete@2"},
    {"blank: a quoted field and a blank", "\"a b\" ", ' ', "q[a b] incomplete@6"},
};

// With `line_ends` false the end of the text proves nothing. The whole line "1,2" is "[1][2]", but
// as a piece it stops at "[1] incomplete@2", since the next piece could make the 2 a 25. A field
// is given out only once its delimiter has been seen. Text after a closing quote is the exception
// that fails at once, because no further bytes could mend it.
TEST(SplitField, PiecesOfALine)
{
    for (const split_case& c : pieces)
        EXPECT_EQ(split_line(c.line, c.delimiter, false), c.fields) << c.name << ": \"" << shown(c.line) << "\"";
}

// Only spaces and tabs, or nothing at all, make a line blank. A CR or a vertical tab does not, nor
// does a line of one delimiter or of an empty quoted field: those hold fields, even if the fields
// are empty.
TEST(SplitField, BlankLines)
{
    const struct {
        std::string_view line;
        bool blank;
    } cases[] = {{"", true}, {" ", true}, {"\t \t", true}, {" 1 ", false}, {" \r", false}, {"\v", false}, {",", false}, {"\"\"", false}};
    for (const auto& c : cases) EXPECT_EQ(is_blank_line(c.line), c.blank) << "\"" << shown(c.line) << "\"";
}

// A record held over reads is searched again with more lines each time; the
// search that goes on where the last one stopped must find what a search
// from the record's start finds, whatever line the lines end at.
TEST(RecordEnd, SearchedOnOverMoreLines)
{
    // The breaks stand next to single and doubled quotes, where a search that lost track of
    // whether it is inside a field would go wrong. In the first record the first '\n' lies within
    // quotes, so the record is still open there and ends at the second. In the record that starts
    // "1,\"open" the quote does not close, so the search finds no end at any of its lines.
    const std::string_view records[] = {
        "1,\"a\nb\",2\nnext\n",
        "1,\"a\n\"\"\n\"\"b\n\",2\nnext\n",
        "\"\"\"\n\"\"\n\",\"\n\n\"\nnext\n",
        "1,\"a\nb\"x\nc\"\nnext\n",
        "1,\"open\nto\nthe end\n",
        "\"a\"\"\n\"\"\",\"\"\"\nb\"\nnext\n",
        "1 , \" a\n\" , \"b\nc\"\nnext\n",
    };
    for (const char delimiter : {',', ';'}) {
        for (const std::string_view record : records) {
            std::string text(record);
            // This changes the commas inside the quotes as well, so the semicolon runs also have
            // quoted delimiters to pass over.
            if (delimiter != ',') std::replace(text.begin(), text.end(), ',', delimiter);
            // The zero bytes keep a read of up to eight bytes beyond the last line inside the
            // string. They must be added before `start` is taken, since append may move the text
            // and leave the pointer dangling.
            text.append(8, '\0');
            const char* const start = text.data();
            // This state lives across the lines of one record, while `fresh` is made anew for
            // each. That difference is the whole test: `held` has to carry over everything that a
            // search from the start would learn again.
            record_scan held;
            // The loop runs over the record's own length, not that of `text`, so the zero bytes at
            // the end are not searched for line breaks. Each '\n' becomes the last byte of one
            // search, as if a read had ended there.
            for (std::size_t at = 0; at < record.size(); ++at) {
                if (record[at] != '\n') continue;
                const char* const last = start + at;
                record_scan fresh;
                const char* const whole = record_end(start, last, delimiter, fresh);
                // Both calls get the same start and the same last byte and differ only in the
                // state passed in. The search that goes on must therefore give the same pointer,
                // or null where the quote is still open.
                const char* const on = record_end(start, last, delimiter, held);
                ASSERT_EQ(on, whole) << "\"" << shown(std::string(start, last + 1)) << "\"";
                // `open` tells the caller whether the record must be held for more lines, so it
                // has to be set exactly when no end was found.
                EXPECT_EQ(held.open, whole == nullptr);
                // Found, the record's search ends; the next starts anew.
                if (whole != nullptr) held = {};
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Values

struct number_case {
    // The text is a field's content after the split, so no blanks have been left around it unless
    // they were quoted.
    std::string_view text;
    bool number;
};

// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? as a whole, '.' the
// point.
const number_case point_numbers[] = {
    {"0", true}, {"-0", true}, {"+0", true}, {"007", true}, {"1.", true}, {"1.5", true}, {".5", true}, {"-.5", true}, {"+.5", true},
    {"1e5", true}, {"1E5", true}, {"1e+05", true}, {"1e-5", true}, {"1.e5", true}, {".5e-3", true}, {"-0.0e0", true},
    {"123456789012345678901234567890", true}, {"1e400", true}, {"1e-400", true}, {"1e000000000000000000001", true},
    // Not numbers.
    {"", false}, {"+", false}, {"-", false}, {".", false}, {"+.", false}, {"-.e5", false}, {"e5", false}, {".e5", false}, {"1e", false},
    {"1e+", false}, {"1e-", false}, {"1e5.5", false}, {"1e5e5", false}, {"1.5.3", false}, {"1..5", false}, {"--1", false}, {"+-1", false},
    {"1+", false}, {"1,5", false}, {",5", false}, {"1 5", false}, {" 1", false}, {"1 ", false}, {"\t1", false}, {"1\r", false},
    {"inf", false}, {"-inf", false}, {"Infinity", false}, {"nan", false}, {"0x1A", false}, {"1_000", false}, {"1d5", false},
    {"1f", false}, {"True", false}, {"\"1\"", false}, {"1e 5", false}, {"\xEF\xBB\xBF" "1", false},
};

// The grammar must cover the whole text, and its size does not matter: "1e400" is a number here
// although no double holds it, which is for classify_number to find out. A digit is needed on at
// least one side of the point, so "1." and ".5" pass and "." fails. Blanks are not skipped either,
// as the split has already removed those around a field.
TEST(Values, NumbersWithAPoint)
{
    for (const number_case& c : point_numbers) EXPECT_EQ(is_number(c.text, '.'), c.number) << "\"" << shown(c.text) << "\"";
}

// Under a decimal comma, a '.' is no point, on any line.
const number_case comma_numbers[] = {
    {"1,5", true},   {",5", true},     {"1,", true},    {"-1,5e3", true}, {"0", true},     {"12", true},    {"1e5", true},
    {"2.500", false}, {"1.5", false},  {".5", false},   {"1.", false},    {"1,,5", false}, {"1,5,3", false}, {",", false},
    {"1,e", false},  {"1.5,3", false},
};

// The comma takes over the point's place in the same grammar, so "1," and ",5" pass and "1,,5"
// fails. The two characters are not accepted side by side: "2.500" is no number here, even though
// it would be one under a point.
TEST(Values, NumbersWithADecimalComma)
{
    for (const number_case& c : comma_numbers) EXPECT_EQ(is_number(c.text, ','), c.number) << "\"" << shown(c.text) << "\"";
}

// A marker matches byte for byte, with its case, and the empty text is one of them. The set does
// not follow a pattern: "NaN" and "nan" are in it and "NAN" is not, "-nan" is and "+nan" is not.
// So a change has to be checked against both lists.
TEST(Values, EveryMissingMarkerAndItsNearMisses)
{
    const std::string_view markers[] = {"",     "NA",   "N/A",  "n/a",      "NaN", "nan",     "-NaN",     "-nan",   "NULL",    "null",
                                        "None", "<NA>", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "1.#IND", "1.#QNAN", "?"};
    for (const std::string_view marker : markers) EXPECT_TRUE(is_missing(marker)) << "\"" << marker << "\"";
    // A near miss has to count as text, which in a feature is a fault and in the first line makes
    // a header. The "NA" with a zero byte is given its length of 3, because a view made from the
    // bare literal would stop at that byte and equal the real marker.
    const std::string_view near_misses[] = {
        "na",    "Na",     "nA",     " NA",     "NA ",   "N/a",     "NAN",   "Nan",      "+nan",     "+NaN",      "NaN ",    "Null",
        "NONE",  "none",   "nil",    "NIL",     "<na>",  "<NA",     "#n/a",  "#N/A ",    "#N/AN/A",  "#N/A  N/A", "#N/A\tN/A", "#na",
        "1.#INF", "-1.#ind", "1.#qnan", "+1.#IND", "1#IND", "??",     "? ",    "\"NA\"",   "-",        "0",         "N",       "A",
        "NA\r",  std::string_view("NA\0", 3), "\xEF\xBB\xBF" "NA", "inf", "-",
    };
    for (const std::string_view text : near_misses) EXPECT_FALSE(is_missing(text)) << "\"" << shown(text) << "\"";
}

// Whether a number lies within the range of a double, and whether it is or
// rounds to zero.
TEST(Values, RangeAndZeros)
{
    // Appended rather than "1" + std::string(...), which g++ 12 takes for
    // an overlapping copy (-Wrestrict).
    const auto zeros = [](const char* before, std::size_t count, const char* after) {
        // The count is in zeros, not digits: zeros("1", 308, "") is 1e308 written out in 309
        // digits, the last power of ten that fits, and 309 zeros no longer fit. zeros("0,", 323,
        // "5") is 5e-324, which rounds to the least denormal and so is not zero.
        std::string text(before);
        text.append(count, '0');
        text += after;
        return text;
    };
    const struct {
        // A string that owns its text, not a view: the cases made by zeros() are temporaries, and
        // a view of one would dangle by the time the loop reads it.
        std::string text;
        char point;
        bool in_range;
        // Has a meaning only where `in_range` is true; the cases out of range hold false as a
        // filler that is not compared.
        bool zero;
    } cases[] = {
        {"0", '.', true, true},
        {"-0", '.', true, true},
        {"0.00", '.', true, true},
        {"0e5", '.', true, true},
        {"0e999999999999999999999", '.', true, true},
        {"-.0e-99999", '.', true, true},
        {"0,000", ',', true, true},
        {"1", '.', true, false},
        {"1e308", '.', true, false},
        {"1.7976931348623157e308", '.', true, false},   // the largest double
        {"1.7976931348623158e308", '.', true, false},   // rounds down to it
        {"1.7976931348623159e308", '.', false, false},  // past the half way to the next power: infinity
        {"17976931348623159e292", '.', false, false},
        {"1e309", '.', false, false},
        {"1e400", '.', false, false},
        {"-1e400", '.', false, false},
        {"1,0e400", ',', false, false},
        {"0.0001e312", '.', true, false},
        {"1e99999999999999999999", '.', false, false},
        {"100000000000000000000000000000000000e290", '.', false, false},
        {"1e-300", '.', true, false},
        {"4.9e-324", '.', true, false},               // the least denormal
        {"2.5e-324", '.', true, false},               // just past half of it: rounds up
        {"2.4e-324", '.', true, true},                // below half of it: rounds to zero
        {"-1e-400", '.', true, true},
        {"1e-99999999999999999999", '.', true, true},
        {"0.000000000000000000000000000000000000001e-290", '.', true, true},
        {"1000000000000000000000e-330", '.', true, false},
        // Zeros that do not count: before the digits, in the exponent.
        {"00000000000000000000000000001e308", '.', true, false},
        {"00000000000000000000000000001e309", '.', false, false},
        {"1e0000000000000000000000000308", '.', true, false},
        {"1e0000000000000000000000000309", '.', false, false},
        {"1e-0000000000000000000000000400", '.', true, true},
        {"0.0000000000000000000000000001e330", '.', true, false},
        {zeros("1", 308, ""), '.', true, false},
        {zeros("1", 309, ""), '.', false, false},
        {zeros("0.", 400, "1"), '.', true, true},
        {zeros("0,", 323, "5"), ',', true, false},
    };
    // The exponent alone does not settle a case. "0.0001e312" is 1e308 and fits although 312 is
    // past the limit, while "17976931348623159e292" does not fit although 292 is well below it.
    // Zeros before the digits or at the front of the exponent must not count towards either
    // length.
    for (const auto& c : cases) {
        const number_class got = classify_number(c.text, c.point);
        EXPECT_EQ(got.in_range, c.in_range) << c.text;
        if (got.in_range) {
            EXPECT_EQ(got.zero, c.zero) << c.text;
        }
        // in_double_range answers the first half of classify_number's question on its own, so the
        // two are held to the same answer for every case.
        EXPECT_EQ(in_double_range(c.text, c.point), c.in_range) << c.text;
    }
}

// The number as write_number writes it, or "too large".
std::string written(std::string_view text, char point, int precision, bool* zero = nullptr)
{
    // The number is written into this buffer without a closing zero byte; its length is known only
    // from the `end` that write_number returns.
    char out[max_written_chars + 8];
    const written_number number = write_number(text, point, precision, out);
    // A null `end` is how write_number reports a number beyond the range of a double. The return
    // comes before `*zero` is set, so a caller must not read its flag after "too large".
    if (number.end == nullptr) return "too large";
    if (zero != nullptr) *zero = number.zero;
    return std::string(out, number.end);
}

// The form follows %g: with X the decimal exponent after rounding, a number is written plainly
// when X is at least -4 and below the precision. So 0.0001 stays as it is and 0.00001 becomes
// 1e-05. Rounding comes first: 999999.5 at six digits rounds to 1000000, whose X of 6 is no longer
// below 6, giving 1e+06. Zeros at the end of the fraction are dropped, as 3.199996 shows by
// becoming 3.2.
TEST(Values, WrittenAtAPrecision)
{
    const struct {
        std::string_view text;
        char point;
        int precision;
        std::string_view expected;
        bool zero;
    } cases[] = {
        {"1.5", '.', 6, "1.5", false},
        {"1,5", ',', 6, "1.5", false},
        {"-1,25e1", ',', 6, "-12.5", false},
        {"+7", '.', 6, "7", false},
        {"007", '.', 6, "7", false},
        {"123456", '.', 6, "123456", false},
        {"1234567", '.', 6, "1.23457e+06", false},
        {"19580329", '.', 6, "1.95803e+07", false},
        {"19580329", '.', 8, "19580329", false},
        {"19580329", '.', 17, "19580329", false},
        {"0.0001", '.', 6, "0.0001", false},
        {"0.00001", '.', 6, "1e-05", false},
        {"3.199996", '.', 6, "3.2", false},
        {"9.9999995", '.', 6, "10", false},
        {"999999.5", '.', 6, "1e+06", false},
        {"1e5", '.', 6, "100000", false},
        {"1e6", '.', 6, "1e+06", false},
        {"1e-400", '.', 6, "0", true},
        {"-1e-400", '.', 6, "-0", true},
        {"-1e-400", '.', 3, "-0", true},
        {"1e-400", '.', 17, "0", true},
        {"0", '.', 6, "0", true},
        {"-0", '.', 6, "-0", true},
        {"-0.000", '.', 17, "-0", true},
        {"0e5", '.', 1, "0", true},
        {"4.9e-324", '.', 6, "4.94066e-324", false},
        {"4.9e-324", '.', 17, "4.9406564584124654e-324", false},
        {"0.1", '.', 17, "0.10000000000000001", false},
        {"0.1", '.', 16, "0.1", false},
        {"2.5", '.', 1, "2", false},     // the double is the tie: to even
        {"3.5", '.', 1, "4", false},
        {"0.15", '.', 1, "0.1", false},  // the double lies below the tie
        {"100", '.', 1, "1e+02", false},
        {"123456789", '.', 3, "1.23e+08", false},
        {"0.0001234", '.', 2, "0.00012", false},
        {"0.00001234", '.', 2, "1.2e-05", false},
        {"1.7976931348623157e308", '.', 17, "1.7976931348623157e+308", false},
        {"1.7976931348623157e308", '.', 6, "1.79769e+308", false},
        {"1e400", '.', 6, "too large", false},
        {"1e400", '.', 2, "too large", false},
        {"-1,0e999", ',', 6, "too large", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so a flag that written() fails to set is
        // caught and cannot pass by chance.
        bool zero = !c.zero;
        EXPECT_EQ(written(c.text, c.point, c.precision, &zero), c.expected) << c.text << " at " << c.precision;
        // For a number too large the flag still holds its starting value, the wrong one on
        // purpose, so it may be compared only when something was written.
        if (c.expected != "too large") {
            EXPECT_EQ(zero, c.zero) << c.text << " at " << c.precision;
        }
    }
}

// A number text the grammar takes, of the kinds most likely to go wrong:
// long digit strings, many zeros, a point anywhere, exponents near the
// range's ends.
std::string random_number(std::mt19937_64& random, char point)
{
    // Gives 0 to n - 1, and n must not be 0. It takes the remainder of the raw draw and not a
    // standard distribution, whose results may differ between libraries; the generator's own
    // output is fixed by the standard, so a seed gives the same numbers everywhere.
    const auto below = [&random](std::uint64_t n) { return random() % n; };
    std::string text;
    if (below(3) == 0) text += below(2) == 0 ? '-' : '+';
    // One time in four the length is 1 to 40 digits, far more than a double can hold, and
    // otherwise 1 to 12. At least one digit is certain, which the grammar needs wherever the point
    // falls.
    const std::size_t digits = 1 + below(below(4) == 0 ? 40 : 12);
    // With three digits this is 0 to 4: 0 gives ".123", 1 and 2 put the point inside, 3 gives
    // "123." and 4 leaves it out. The loop below reaches only 0 to 2, so the point after the last
    // digit is added after the loop.
    const std::size_t point_at = below(digits + 2);  // past the digits: none
    for (std::size_t i = 0; i < digits; ++i) {
        if (i == point_at) text += point;
        // A zero is forced one time in four and may still be drawn otherwise, so about a third of
        // the digits are zeros. That makes runs of zeros at the front and the end common.
        text += below(4) == 0 ? '0' : static_cast<char>('0' + below(10));
    }
    if (point_at == digits) text += point;  // "12." is a number
    if (below(2) == 0) {
        text += below(2) == 0 ? 'e' : 'E';
        const int kind = static_cast<int>(below(4));
        // Kind 0 gives exponents of 0 to 29 and kind 1 gives 280 to 339, around the largest double
        // near 1e308 and, with a minus, the least one near 5e-324. The other two kinds spread over
        // 0 to 399, so many texts overflow or round to zero.
        const long exponent = kind == 0 ? static_cast<long>(below(30)) : kind == 1 ? 280 + static_cast<long>(below(60)) : static_cast<long>(below(400));
        if (below(2) == 0) text += '-';
        else if (below(3) == 0) text += '+';
        text += std::to_string(exponent);
    }
    return text;
}

// write_number and classify_number against the C library's reading and
// %.Ng, which is what `<<` writes at that precision, on seeded random
// numbers at every precision and both points.
TEST(Values, RandomNumbersAsTheCLibraryWritesThem)
{
    // The fixed seed makes each run test the same numbers, so a text that fails once fails again
    // on the next run and can be copied from the message.
    std::mt19937_64 random(20270103);
    for (int i = 0; i < 200000; ++i) {
        const char point = i % 4 == 3 ? ',' : '.';
        const std::string text = random_number(random, point);
        // Checks the generator as much as is_number: a text outside the grammar would make the
        // comparisons below meaningless, since strtod would stop partway through it.
        ASSERT_TRUE(is_number(text, point)) << text;
        // strtod takes only '.' as the point in the C locale, so a decimal comma is replaced in a
        // copy. The functions under test still get `text` with its own point.
        std::string dotted = text;
        for (char& c : dotted)
            if (c == point) c = '.';
        const double value = std::strtod(dotted.c_str(), nullptr);
        // strtod returns infinity for a number that overflows and zero or a denormal for one that
        // is too small. A finite value is therefore just what `in_range` means, and a number that
        // rounds to zero is in range.
        const bool in_range = std::isfinite(value);
        // From 1 to 17 digits; 17 are enough to tell any two doubles apart. The draw is made
        // before any result is looked at, so the sequence of test numbers does not depend on what
        // the tested functions return.
        const int precision = 1 + static_cast<int>(random() % 17);
        const number_class kind = classify_number(text, point);
        ASSERT_EQ(kind.in_range, in_range) << text;
        if (in_range) {
            ASSERT_EQ(kind.zero, value == 0) << text;
        }
        // Six digits, the default of these tests, is checked for every number, and the drawn
        // precision besides it.
        for (const int p : {6, precision}) {
            bool zero = false;
            const std::string got = written(text, point, p, &zero);
            if (!in_range) {
                ASSERT_EQ(got, "too large") << text << " at " << p;
                continue;
            }
            // Large enough for the longest text: at 17 digits a sign, a point and an exponent such
            // as e-324 bring it to 24 characters.
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", p, value);
            ASSERT_EQ(got, expected) << text << " at " << p;
            // -0.0 == 0 holds, so the flag is true for both zeros. Their sign is checked by the
            // text comparison above, which expects "-0".
            ASSERT_EQ(zero, value == 0) << text << " at " << p;
        }
    }
}

// ---------------------------------------------------------------------------
// The first line: delimiter, header, label and skipped columns

TEST(FirstLine, Delimiter)
{
    // The delimiter is chosen by counting the candidates outside quotes: "a;b;c,d" has two
    // semicolons and one comma, so ';' wins. An equal count goes to the earlier of comma, tab,
    // semicolon and pipe. When none occurs the answer is ' ', the blank rules. A decimal comma
    // takes the comma out of the count, so "1,5;2,5" gives ';' despite its two commas.
    const struct {
        const char* name;
        std::string_view line;
        char point;
        char delimiter;
    } cases[] = {
        {"comma", "a,b,c", '.', ','},
        {"tab", "a\tb", '.', '\t'},
        {"semicolon", "a;b", '.', ';'},
        {"pipe", "a|b", '.', '|'},
        {"none: blank", "a b  c", '.', ' '},
        {"an empty line: blank", "", '.', ' '},
        {"one field: blank", "abc", '.', ' '},
        {"the most frequent", "a;b;c,d", '.', ';'},
        {"the most frequent, pipes", "1,5|2|3", '.', '|'},
        {"tabs over commas", "a,b\tc\td", '.', '\t'},
        {"tie: comma first", "a;b,c", '.', ','},
        {"tie: tab before semicolon", "a;b\tc", '.', '\t'},
        {"tie: semicolon before pipe", "a|b;c", '.', ';'},
        {"tie: tab before pipe", "a|b\tc", '.', '\t'},
        {"quotes hide delimiters", "\"a,b,c\";d", '.', ';'},
        {"quotes hide every delimiter", "\"a,b;c\"", '.', ' '},
        {"a doubled quote stays inside", "\"a\"\"b,c,d\";e", '.', ';'},
        {"quotes after the counted ones", "a;b;\"c,d,e\"", '.', ';'},
        {"a quote open to the end hides the rest", "a;\"b,c,d", '.', ';'},
        {"spaces do not count against a delimiter", "a b c d,e", '.', ','},
        {"decimal comma: commas do not count", "1,5;2,5", ',', ';'},
        {"decimal comma: no other delimiter is blank", "1,5 2,5", ',', ' '},
        {"decimal comma: commas alone are blank", "1,5,2", ',', ' '},
        {"decimal comma: a tab", "1,5\t2,5", ',', '\t'},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_delimiter(c.line, c.point), c.delimiter) << c.name << ": \"" << shown(c.line) << "\"";
}

// The options a case sets, in sparsify-csv's words; the rest are
// csv_options' defaults. All that the tests know of csv_options is here.
struct options_case {
    // 0 stands for a delimiter not given, which is then detected from the first line.
    char delimiter = 0;
    char decimal = '.';
    header_line header = header_line::detect;
    const char* label = "first";
    std::vector<std::string> skip;
    // A count of significant digits, or keep_text to leave the numbers as they are written in the
    // table.
    int precision = 6;
    bool keep_zeros = false;

    // Each of these functions changes a copy and returns it, so calls can be chained on a
    // temporary, as in options_case{}.with_label("c").with_skip({"a", "5"}), and the order of the
    // calls does not matter.
    options_case with_delimiter(char c) const { options_case o = *this; o.delimiter = c; return o; }
    options_case with_decimal(char c) const { options_case o = *this; o.decimal = c; return o; }
    options_case with_header(header_line h) const { options_case o = *this; o.header = h; return o; }
    options_case with_label(const char* l) const { options_case o = *this; o.label = l; return o; }
    options_case with_skip(std::vector<std::string> s) const { options_case o = *this; o.skip = std::move(s); return o; }
    options_case with_precision(int p) const { options_case o = *this; o.precision = p; return o; }
    options_case with_zeros_kept() const { options_case o = *this; o.keep_zeros = true; return o; }
};

csv_options options_for(const options_case& c)
{
    csv_options options;
    // The char carries three meanings that csv_options keeps apart: 0 asks for detection,
    // blank_delimiter for runs of blanks, and any other character stands for itself. The special
    // values must be tested first, or they would be passed on as ordinary delimiters.
    options.delimiter = c.delimiter == 0 ? delimiter::detect() : c.delimiter == blank_delimiter ? delimiter::blanks() : delimiter::character(c.delimiter);
    options.decimal = c.decimal;
    options.header = c.header;
    // The label and the skipped columns pass through the command line's own word parsers, so the
    // cases below test how words such as "03" or "2-4" are read as well as how they are looked up.
    options.label = column_word(c.label);
    for (const std::string& word : c.skip) options.skip.push_back(skip_column(word));
    // keep_text is a marker and not a number of digits, so it must not reach precision::digits.
    options.precision = c.precision == keep_text ? precision::as_written() : precision::digits(c.precision);
    options.keep_zeros = c.keep_zeros;
    return options;
}

// What set_up_table makes of a first line: the delimiter, "header" and the
// names where the line is one, and each field's place ("L" the label, "-"
// left out, or its feature's number); or the failure, its word and count.
struct set_up {
    result outcome;
    table t;
    bool header = false;
};

set_up set_up_from(std::string_view first_line, const options_case& c)
{
    set_up result;
    // Set before the call, because a failure in the first line is expected to carry the line
    // number 1.
    result.t.state.line = 1;
    // The table and the header flag are filled through references and the failure comes back as
    // the value. The table is fit for use only when `outcome` holds no error, which callers check
    // first.
    result.outcome = set_up_table(first_line, options_for(c), result.t, result.header);
    return result;
}

std::string places(const table& t)
{
    std::string out;
    for (std::int64_t field = 0; field < t.schema.field_count; ++field) {
        if (field != 0) out += ' ';
        // column_of gives a feature's number or one of two special values, which have to be tested
        // before the number is printed. With four columns and the second skipped, the text is "L -
        // 1 2".
        const std::int64_t column = column_of(t.schema, field);
        out += column == label_field ? "L" : column == skipped_field ? "-" : std::to_string(column);
    }
    return out;
}

std::string names(const table& t)
{
    std::string out;
    // The brackets keep blank and empty names apart: "  a  b\t" gives "[a  b][]", two names of
    // which the second is empty.
    for (const std::string& name : t.schema.names) out += "[" + name + "]";
    return out;
}

// One field that is neither a number nor a missing value makes the first line a header. The
// delimiter is settled before that: "1;1,5" has one semicolon and one comma, the tie goes to the
// comma, and the fields "1;1" and "5" contain a text, so the line is a header. With ';' given
// instead, the fields are "1" and "1,5", and the second is the text.
TEST(FirstLine, Header)
{
    const struct {
        const char* name;
        std::string_view line;
        options_case options;
        const char* names;  // nullptr: no header
    } cases[] = {
        {"numbers: data", "1,2.5,-3e2", {}, nullptr},
        {"missing values and numbers: data", "NA,1,?,,N/A", {}, nullptr},
        {"only missing values: data", ",,", {}, nullptr},
        {"a quoted number is a number", "\"1\",2", {}, nullptr},
        {"a quoted missing value is missing", "\"NA\",2", {}, nullptr},
        {"one text field makes a header", "1,2,x", {}, "[1][2][x]"},
        {"inf is text", "1,inf", {}, "[1][inf]"},
        {"a near miss of a marker is text", "1,na", {}, "[1][na]"},
        {"names unquoted", "\"a,b\",\"c\"\"d\",e", {}, "[a,b][c\"d][e]"},
        {"names trimmed", " a , b ", {}, "[a][b]"},
        {"a quoted blank name", "\" \",x", {}, "[ ][x]"},
        {"decimal comma: 2,5 is a number", "1;2,5", options_case{}.with_decimal(','), nullptr},
        {"decimal comma: 2.5 is text", "1;2.5", options_case{}.with_decimal(','), "[1][2.5]"},
        {"point: 1,5 under ; is text", "1;1,5", options_case{}.with_delimiter(';'), "[1][1,5]"},
        {"a tie of ; and , goes to ,", "1;1,5", {}, "[1;1][5]"},
        {"blank delimiter", "  a  b ", {}, "[a][b]"},
        {"one tab makes the tab the delimiter", "  a  b\t", {}, "[a  b][]"},
        {"forced present", "1,2", options_case{}.with_header(header_line::present), "[1][2]"},
        {"forced absent", "a,b", options_case{}.with_header(header_line::absent), nullptr},
        {"the delimiter given, not detected", "a;b,c", options_case{}.with_delimiter(','), "[a;b][c]"},
    };
    for (const auto& c : cases) {
        const set_up s = set_up_from(c.line, c.options);
        // This stops the test and not just the case, since the names and the flag of a table whose
        // setup failed say nothing.
        ASSERT_EQ(s.outcome.error, error_code::none) << c.name;
        EXPECT_EQ(s.header, c.names != nullptr) << c.name;
        if (c.names != nullptr) {
            EXPECT_EQ(names(s.t), c.names) << c.name;
        } else {
            // Without a header the names must stay empty, or a later lookup by name could match a
            // value from the first data line.
            EXPECT_TRUE(s.t.schema.names.empty()) << c.name;
        }
    }
}

// Features are numbered from 1 in the order of their columns, and neither the label nor a skipped
// column uses up a number. With label c and "a" and "5" skipped, "a,b,c,d,e" becomes "- 1 L 2 -".
// A word that can be a column number is taken as one before the names are searched, so "1" picks
// the first column of "2,1,x", not the one named 1.
TEST(FirstLine, LabelAndSkippedColumns)
{
    const struct {
        const char* name;
        std::string_view line;
        options_case options;
        const char* places;
    } cases[] = {
        {"the label first by default", "1,2,3", {}, "L 1 2"},
        {"the label last", "1,2,3", options_case{}.with_label("last"), "1 2 L"},
        {"the label by number", "1,2,3", options_case{}.with_label("2"), "1 L 2"},
        {"a number with leading zeros", "1,2,3", options_case{}.with_label("03"), "1 2 L"},
        {"the label by name", "a,b,c", options_case{}.with_label("b"), "1 L 2"},
        {"a number before a name that is a number", "2,1,x", options_case{}.with_label("1"), "L 1 2"},
        {"a name that is not a number", "a,-1,x", options_case{}.with_label("-1"), "1 L 2"},
        {"one column", "7", {}, "L"},
        {"one column, last", "7", options_case{}.with_label("last"), "L"},
        {"skip by number", "1,2,3,4", options_case{}.with_skip({"2"}), "L - 1 2"},
        {"skip by name", "a,b,c,d", options_case{}.with_skip({"c"}), "L 1 - 2"},
        {"skip a range", "1,2,3,4,5", options_case{}.with_skip({"2-4"}), "L - - - 1"},
        {"skip a range of one", "1,2,3", options_case{}.with_skip({"3-3"}), "L 1 -"},
        {"skip a name with a dash", "a,b-c,d", options_case{}.with_skip({"b-c"}), "L - 1"},
        {"skip twice the same", "1,2,3", options_case{}.with_skip({"2", "2", "2-2"}), "L - 1"},
        {"skip several", "a,b,c,d,e", options_case{}.with_label("c").with_skip({"a", "5"}), "- 1 L 2 -"},
        {"skip around a label last", "1,2,3,4", options_case{}.with_label("last").with_skip({"1-2"}), "- - 1 L"},
        {"the label named in the middle", "x,y,z", options_case{}.with_label("y").with_skip({"z"}), "1 L -"},
    };
    for (const auto& c : cases) {
        const set_up s = set_up_from(c.line, c.options);
        ASSERT_EQ(s.outcome.error, error_code::none) << c.name << ": " << s.outcome.text;
        EXPECT_EQ(places(s.t), c.places) << c.name;
    }
}

// Names are compared whole and with their case, and a name that occurs twice is refused when it is
// asked for. The reported text is the option's word, but a column number is written afresh, so
// "00" comes back as "0". Of several skip words the first that fails is reported: in "b", "zz",
// "a" that is "zz", although "a" would fail too, being the label.
TEST(FirstLine, Failures)
{
    const struct {
        const char* name;
        std::string_view line;
        options_case options;
        error_code error;
        const char* text;
        std::int64_t count;  // the first line's fields, for the message
    } cases[] = {
        {"a label past the columns", "1,2,3", options_case{}.with_label("4"), error_code::unknown_column, "4", 3},
        {"label 0", "1,2,3", options_case{}.with_label("0"), error_code::unknown_column, "0", 3},
        {"label 00, column 0", "1,2,3", options_case{}.with_label("00"), error_code::unknown_column, "0", 3},
        {"a negative label", "1,2,3", options_case{}.with_label("-1"), error_code::unknown_column, "-1", 3},
        {"a label with a plus", "1,2,3", options_case{}.with_label("+1"), error_code::unknown_column, "+1", 3},
        {"a name without a header", "1,2,3", options_case{}.with_label("a"), error_code::unknown_column, "a", 3},
        {"a name the header lacks", "a,b,c", options_case{}.with_label("kind"), error_code::unknown_column, "kind", 3},
        {"names are matched whole", "ab,b,c", options_case{}.with_label("a"), error_code::unknown_column, "a", 3},
        {"names are matched with their case", "a,b,c", options_case{}.with_label("A"), error_code::unknown_column, "A", 3},
        {"a name the header holds twice", "a,b,a", options_case{}.with_label("a"), error_code::ambiguous_column, "a", 3},
        {"skip a name the header holds twice", "x,b,b", options_case{}.with_skip({"b"}), error_code::ambiguous_column, "b", 3},
        {"skip past the columns", "1,2,3", options_case{}.with_skip({"4"}), error_code::unknown_column, "4", 3},
        {"skip a range past the columns", "1,2,3", options_case{}.with_skip({"2-4"}), error_code::unknown_column, "2-4", 3},
        {"skip a range backwards", "1,2,3", options_case{}.with_skip({"3-2"}), error_code::unknown_column, "3-2", 3},
        {"skip a range from 0", "1,2,3", options_case{}.with_skip({"0-2"}), error_code::unknown_column, "0-2", 3},
        {"skip an open range", "1,2,3", options_case{}.with_skip({"2-"}), error_code::unknown_column, "2-", 3},
        {"skip the label", "1,2,3", options_case{}.with_skip({"1"}), error_code::label_skipped, "1", 3},
        {"skip the label by name", "a,b,c", options_case{}.with_label("b").with_skip({"b"}), error_code::label_skipped, "b", 3},
        {"skip a range over the label", "1,2,3", options_case{}.with_label("last").with_skip({"2-3"}), error_code::label_skipped, "2-3", 3},
        {"the first failing word", "a,b,c", options_case{}.with_skip({"b", "zz", "a"}), error_code::unknown_column, "zz", 3},
    };
    // The checks in this loop do not stop the test: each case sets up its own table, so one wrong
    // case does not disturb the next.
    for (const auto& c : cases) {
        const set_up s = set_up_from(c.line, c.options);
        EXPECT_EQ(s.outcome.error, c.error) << c.name;
        EXPECT_EQ(s.outcome.text, c.text) << c.name;
        EXPECT_EQ(s.outcome.count, c.count) << c.name;
    }
}

// A first line that the rules cannot split fails as a data line would, at
// the field at fault.
TEST(FirstLine, QuotesOutOfPlace)
{
    // The column is counted from 1, and the text runs from the field's opening quote to the end of
    // the line, past any delimiter, because a field whose quotes are broken has no end that could
    // be trusted to cut it.
    const struct {
        const char* name;
        std::string_view line;
        error_code error;
        std::int64_t column;
        const char* text;
    } cases[] = {
        {"an open quote", "a,\"b,c", error_code::open_quote, 2, "\"b,c"},
        {"text after a quote", "a,\"b\"x,c", error_code::text_after_quote, 2, "\"b\"x,c"},
        {"a lone CR after a quote", "\"a\"\r,b", error_code::text_after_quote, 1, "\"a\"\r,b"},
    };
    for (const auto& c : cases) {
        const set_up s = set_up_from(c.line, {});
        EXPECT_EQ(s.outcome.error, c.error) << c.name;
        EXPECT_EQ(s.outcome.column, c.column) << c.name;
        EXPECT_EQ(s.outcome.text, c.text) << c.name;
        EXPECT_EQ(s.outcome.line, 1u) << c.name;
    }
}

// ---------------------------------------------------------------------------
// A data line by the rules: its first fault in reading order

struct line_case {
    const char* name;
    std::string_view line;
    error_code error;
    std::int64_t column;  // counted from 1, 0 for a count
    const char* text;
    std::int64_t count = 0;
};

// The first fault of `line` in a table that `first_line` and `options` set
// up.
result first_fault(std::string_view first_line, const options_case& options, std::string_view line)
{
    set_up s = set_up_from(first_line, options);
    // An EXPECT and not an ASSERT, which cannot be used here: it returns without a value, and this
    // function must return a result.
    EXPECT_EQ(s.outcome.error, error_code::none);
    s.t.state.line = 2;
    return check_line(line, s.t);
}

void expect_faults(std::string_view first_line, const options_case& options, const std::vector<line_case>& cases)
{
    for (const line_case& c : cases) {
        // Each case gets a table of its own, so nothing that check_line leaves in the table's
        // state reaches the next case.
        const result got = first_fault(first_line, options, c.line);
        EXPECT_EQ(got.error, c.error) << c.name << ": \"" << shown(c.line) << "\"";
        // The remaining members describe a fault. They are skipped when none was expected, and
        // also when the wrong error came back, where they would only add further failures to the
        // same cause.
        if (got.error != c.error || c.error == error_code::none) continue;
        EXPECT_EQ(got.column, c.column) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
        if (c.error == error_code::field_count) {
            EXPECT_EQ(got.count, c.count) << c.name;
            // Every table passed to this function has three columns, a skipped one included. A
            // test with a table of another width needs this number changed.
            EXPECT_EQ(got.expected, 3) << c.name;
        }
        EXPECT_EQ(got.line, 2u) << c.name;
    }
}

// Fields are judged as they are reached, left to right, and the count only when the line ends. So
// "1,x" fails for the x in column 2 and not for its missing third field, and "1,x,3,4" likewise.
// Past the expected count the fields are no longer read as values, only counted, up to a bad
// quote. The first extra field is the exception: if its own quotes are broken, that is the fault
// reported.
TEST(DataLine, FirstFaultInReadingOrder)
{
    const error_code none = error_code::none;
    expect_faults("y,a,b", {}, {
        {"numbers", "1,2,3", none, 0, ""},
        {"missing features", "1,,NA", none, 0, ""},
        {"quoted numbers and missing values", "\"1\",\"2.5\",\"NA\"", none, 0, ""},
        {"quoted empty feature", "1,\"\",2", none, 0, ""},
        {"blanks around values", " 1 ,\t2 , 3\t", none, 0, ""},
        {"too few fields", "1,2", error_code::field_count, 0, "", 2},
        {"too many fields", "1,2,3,4", error_code::field_count, 0, "", 4},
        {"a delimiter last is one field more", "1,2,3,", error_code::field_count, 0, "", 4},
        {"past the count, fields counted up to a bad quote", "1,2,3,4,\"5,6", error_code::field_count, 0, "", 4},
        {"the first field past the count fails at its quote", "1,2,3,\"4\"x,5", error_code::text_after_quote, 4, "\"4\"x,5"},
        {"text before too many fields", "1,x,3,4", error_code::not_a_number, 2, "x"},
        {"text before too few fields", "1,x", error_code::not_a_number, 2, "x"},
        {"a quote before too few fields", "1,\"2", error_code::open_quote, 2, "\"2"},
        {"text after a quote", "1,\"2\"x,3", error_code::text_after_quote, 2, "\"2\"x,3"},
        {"the first of two faults", "1,x,\"3", error_code::not_a_number, 2, "x"},
        {"a label fault before a feature fault", "NA,x,3", error_code::missing_label, 1, ""},
        {"a text label", "cat,1,2", error_code::text_label, 1, "cat"},
        {"a quoted missing label", "\"NA\",1,2", error_code::missing_label, 1, ""},
        {"an empty label", ",1,2", error_code::missing_label, 1, ""},
        {"a decimal comma", "1,\"1,5\",2", error_code::not_a_number, 2, "1,5"},
        {"a doubled quote is text", "1,\"1\"\"\",2", error_code::not_a_number, 2, "1\""},
        {"inf", "1,inf,2", error_code::not_a_number, 2, "inf"},
        {"hex", "1,0x1A,2", error_code::not_a_number, 2, "0x1A"},
        {"a lone CR in a field", "1,2\r,3", error_code::not_a_number, 2, "2\r"},
        {"too large", "1,1e400,2", error_code::too_large, 2, "1e400"},
        {"too large, the label", "1e400,1,2", error_code::too_large, 1, "1e400"},
        {"a near miss of a marker", "1,na,2", error_code::not_a_number, 2, "na"},
    });
}

// A skipped column is still split and counted; only its value goes unchecked. With the label last,
// a fault in a feature comes before one in the label, because the order is that of the columns:
// "x;1;y" fails at the x. A quoted blank under the blank delimiter is a text of one space, which
// is not a number and not the empty missing value.
TEST(DataLine, SkippedColumnsAndOtherDelimiters)
{
    const error_code none = error_code::none;
    // A column left out takes anything that splits, but still counts.
    expect_faults("y,name,b", options_case{}.with_skip({"name"}), {
        {"text in a skipped column", "1,setosa,2", none, 0, ""},
        {"a quote fault in a skipped column", "1,\"se\"tosa,2", error_code::text_after_quote, 2, "\"se\"tosa,2"},
        {"too few with a skipped column", "1,x", error_code::field_count, 0, "", 2},
    });
    expect_faults("a;b;y", options_case{}.with_decimal(',').with_label("last"), {
        {"decimal commas", "1,5;-2,25e1;7", none, 0, ""},
        {"a point is no point", "1,5;2.5;7", error_code::not_a_number, 2, "2.5"},
        {"the label last, after a feature fault", "x;1;y", error_code::not_a_number, 1, "x"},
        {"the label last, missing", "1;2;", error_code::missing_label, 3, ""},
    });
    expect_faults("y a b", {}, {
        {"blank: runs of blanks", "  1 \t 2   3  ", none, 0, ""},
        {"blank: a quoted feature", "1 \"2\" 3", none, 0, ""},
        {"blank: too few", "1 2", error_code::field_count, 0, "", 2},
        {"blank: a quoted blank is text, not the empty field", "1 \" \" 3", error_code::not_a_number, 2, " "},
    });
    expect_faults("y\ta\tb", {}, {
        {"tab: empty features", "1\t\t", none, 0, ""},
        {"tab: spaces around values", " 1 \t 2 \t 3 ", none, 0, ""},
        {"tab: a tab first leaves the label empty", "\t1\t2", error_code::missing_label, 1, ""},
    });
}

// The output line that the rules write for `line`, or the error's number.
std::string written_line(std::string_view first_line, const options_case& options, std::string_view line)
{
    set_up s = set_up_from(first_line, options);
    EXPECT_EQ(s.outcome.error, error_code::none);
    s.t.state.line = 2;
    std::ostringstream stream;
    // The block of 64 KiB is far larger than any line here needs, so the whole output line fits in
    // it.
    std::vector<char> block(1 << 16);
    output_buffer out{block.data(), block.data() + block.size(), stream};
    // The write position, which write_table_line moves forward as it adds text; the bytes between
    // `out.begin` and it are the finished output.
    char* text = out.begin;
    const result outcome = write_table_line(line, s.t, text, out);
    // Returns before anything is handed over, so what a failed line had already put in the block
    // does not show up as output. The number is compared as text, which makes an unexpected
    // failure readable in the message.
    if (outcome.error != error_code::none) return "error " + std::to_string(static_cast<int>(outcome.error));
    // Passes the block's bytes up to `text` on to the stream. Without this call stream.str() would
    // lack the line just written.
    hand_over(out, text);
    return stream.str();
}

// A feature that is left out keeps its number, so the later ones do not move: "1,NA,,3" gives "1
// 3:3". A zero is judged by the double and not by the text, which is why 1e-400 is left out even
// when numbers are kept as written. The label is written even when it is zero. As written, only
// the decimal comma changes: "-2,50" becomes "-2.50", with its last zero kept.
TEST(DataLine, Written)
{
    const struct {
        const char* name;
        std::string_view first_line;
        options_case options;
        std::string_view line;
        std::string_view output;
    } cases[] = {
        {"zeros left out", "y,a,b,c", {}, "1,2.5,0,-0.00", "1 1:2.5\n"},
        {"zeros kept", "y,a,b,c", options_case{}.with_zeros_kept(), "1,2.5,0,-0.00", "1 1:2.5 2:0 3:-0\n"},
        {"a number that rounds to zero is one", "y,a,b", options_case{}.with_zeros_kept(), "1,1e-400,-1e-400", "1 1:0 2:-0\n"},
        {"a number that rounds to zero is left out", "y,a,b", {}, "1,1e-400,7", "1 2:7\n"},
        {"missing features leave their index out", "y,a,b,c", {}, "1,NA,,3", "1 3:3\n"},
        {"a quoted missing feature", "y,a,b", {}, "1,\"?\",3", "1 2:3\n"},
        {"at six digits", "y,a,b", {}, "1,3.14159265,19580329", "1 1:3.14159 2:1.95803e+07\n"},
        {"at three digits, the label too", "y,a,b", options_case{}.with_precision(3), "3.14159,2.71828,19580329", "3.14 1:2.72 2:1.96e+07\n"},
        {"at seventeen digits", "y,a", options_case{}.with_precision(17), "1,0.1", "1 1:0.10000000000000001\n"},
        {"a label that rounds to zero", "y,a", {}, "-1e-400,1", "-0 1:1\n"},
        {"the label last", "a,b,y", options_case{}.with_label("last"), "2.5,3,-1", "-1 1:2.5 2:3\n"},
        {"the label in the middle", "a,y,b", options_case{}.with_label("y"), "2.5,+1,3", "1 1:2.5 2:3\n"},
        {"a skipped column takes no number", "y,name,a", options_case{}.with_skip({"name"}), "1,setosa,2", "1 1:2\n"},
        {"quoted values", "y,a,b", {}, "\"1\",\"2.5\", \"3\" ", "1 1:2.5 2:3\n"},
        {"blank delimiter", "y a b", {}, "  1 \"2.5\"\t3 ", "1 1:2.5 2:3\n"},
        {"decimal comma", "y;a;b", options_case{}.with_decimal(','), "1;2,50;-,5", "1 1:2.5 2:-0.5\n"},
        {"as written", "y,a,b,c", options_case{}.with_precision(keep_text), "+7,19580329,0.000100,1e5", "+7 1:19580329 2:0.000100 3:1e5\n"},
        {"as written, zeros left out", "y,a,b,c", options_case{}.with_precision(keep_text), "1,0.00,-0,1e-400", "1\n"},
        {"as written, zeros kept", "y,a,b,c", options_case{}.with_precision(keep_text).with_zeros_kept(), "-0,0.00,-0,1e-400",
         "-0 1:0.00 2:-0 3:1e-400\n"},
        {"as written, a decimal comma made a point, the label's too", "a;y", options_case{}.with_precision(keep_text).with_decimal(',').with_label("y"),
         "-2,50;1,0", "1.0 1:-2.50\n"},
        {"as written, the label last", "a,y", options_case{}.with_precision(keep_text).with_label("last"), "007,1.50", "1.50 1:007\n"},
    };
    // The expected text includes the '\n', so a missing or doubled line end fails the case too. A
    // line that was refused returns "error" and a number, which matches none of the outputs.
    for (const auto& c : cases) EXPECT_EQ(written_line(c.first_line, c.options, c.line), c.output) << c.name;
}

}  // namespace
}  // namespace sparsify
