// The search for a table's fields on every path this processor runs: which
// windows it leaves to the rules. A window left to the rules takes the rest
// of its block with it, so a common shape left there is a slow table, and a
// shape the rules refuse that the search keeps is a wrong one.

#include "csv/table.hpp"
#include "csv/values.hpp"
#include "paths/field_scan.hpp"
#include "paths/number_paths.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sparsify {
namespace {

// Whether the search, run over the whole of `text` (whole lines), leaves a
// window to the rules.
bool leaves_a_window(const number_path& path, const std::string& text, char delimiter)
{
    std::vector<char> padded(text.begin(), text.end());
    padded.resize(text.size() + 2 * window_size, '\n');
    std::vector<char> view(padded.size() + window_size);
    std::vector<const char*> fields(static_cast<std::size_t>(word_room(4096)));
    const char* const last = padded.data() + text.size() - 1;
    field_scan scan{padded.data(), view.data(), delimiter, 1, 0, nullptr};
    while (scan.window <= last && scan.irregular == nullptr) path.find_fields(scan, last, fields.data(), 4096);
    return scan.irregular != nullptr;
}

// Lines whose last field is quoted, each a byte longer than the one before,
// so that the closing quote falls on every byte of a window, and so does
// what follows it.
std::string quoted_last_fields(const std::string& after_quote)
{
    std::string text = "a,b\r\n";
    for (int pad = 0; pad < 3 * static_cast<int>(window_size); ++pad) text += "1,\"" + std::string(pad, 'x') + "\"" + after_quote;
    return text;
}

TEST(FieldScan, KeepsTheCommonShapesOnEveryPath)
{
    for (const number_path& path : number_paths()) {
        if (!path.available()) continue;
        EXPECT_FALSE(leaves_a_window(path, quoted_last_fields("\r\n"), ',')) << path.name << ": CR LF after a closing quote";
        EXPECT_FALSE(leaves_a_window(path, quoted_last_fields("\n"), ',')) << path.name << ": LF after a closing quote";
        EXPECT_FALSE(leaves_a_window(path, quoted_last_fields(",2\r\n"), ',')) << path.name << ": the delimiter";
    }
}

// Text after a closing quote is the rules' to refuse; a lone CR is such
// text, wherever in its window the quote closes.
TEST(FieldScan, LeavesALoneReturnAfterAQuoteToTheRules)
{
    for (const number_path& path : number_paths()) {
        if (!path.available()) continue;
        for (int pad = 0; pad < 2 * static_cast<int>(window_size); ++pad) {
            const std::string text = "a,b,c\n1,\"" + std::string(pad, 'x') + "\"\r,3\n";
            EXPECT_TRUE(leaves_a_window(path, text, ',')) << path.name << ": a quote closed at " << pad;
        }
    }
}

// The path that `counted_path` copies, and how often its search for fields
// and its batch code were called since.
const number_path* counted = nullptr;
int field_searches = 0;
int batches = 0;

int counted_find_fields(field_scan& scan, const char* last, const char** fields, int wanted)
{
    ++field_searches;
    return counted->find_fields(scan, last, fields, wanted);
}

void counted_convert(const char* const* words, int count, short_numbers& result)
{
    ++batches;
    counted->convert_short_numbers(words, count, result);
}

// `path`, counting its calls of the search for fields and of the batch code.
number_path counted_path(const number_path& path)
{
    counted = &path;
    field_searches = batches = 0;
    number_path copy = path;
    copy.find_fields = counted_find_fields;
    copy.convert_short_numbers = counted_convert;
    return copy;
}

// Reading by the rules alone is what the fuzz target holds the batches to:
// it must not reach the batches on any path, with any options, or that
// comparison compares the batches with themselves. The batches must reach
// both the search and (at precision 6) the batch code on the same table, and
// write the same bytes.
TEST(TableReading, RulesAloneCallNoneOfThePathsBatchCode)
{
    struct reading_case {
        const char* name;
        char delimiter;
        int precision;
        char decimal;
        bool batch_code;  // the batches run the batch code on this table
    };
    const reading_case cases[] = {
        {"comma, precision 6", ',', 6, '.', true},
        {"semicolon, decimal comma", ';', 6, ',', true},
        {"tab, precision 3", '\t', 3, '.', false},
        {"blanks, keep", ' ', keep_text, '.', false},  // ' ': delimiter::blanks()
        {"comma, keep", ',', keep_text, '.', false},
    };
    for (const reading_case& c : cases) {
        std::string text = "y,a,b\n";
        for (int line = 0; line < 400; ++line) text.append(std::to_string(line % 3)).append(",").append(std::to_string(line * 7 % 1000)).append(",0.25\n");
        for (char& byte : text) {
            if (byte == ',') byte = c.delimiter;
            else if (byte == '.') byte = c.decimal;
        }
        csv_options options;
        options.delimiter = c.delimiter == ' ' ? delimiter::blanks() : delimiter::character(c.delimiter);
        options.precision = c.precision == keep_text ? precision::as_written() : precision::digits(c.precision);
        options.decimal = c.decimal;
        for (const number_path& path : number_paths()) {
            if (!path.available()) continue;
            const number_path copy = counted_path(path);
            std::istringstream rules_input(text);
            std::ostringstream rules_output;
            ASSERT_EQ(convert_csv(rules_input, rules_output, options, nullptr, copy, table_reading::rules_alone).error, error_code::none) << c.name;
            EXPECT_EQ(field_searches, 0) << path.name << ", " << c.name << ": the rules alone searched for fields";
            EXPECT_EQ(batches, 0) << path.name << ", " << c.name << ": the rules alone ran the batch code";
            std::istringstream input(text);
            std::ostringstream output;
            ASSERT_EQ(convert_csv(input, output, options, nullptr, copy, table_reading::batches).error, error_code::none) << c.name;
            EXPECT_GT(field_searches, 0) << path.name << ", " << c.name << ": the batches searched for no fields";
            EXPECT_EQ(batches > 0, c.batch_code) << path.name << ", " << c.name;
            EXPECT_EQ(output.str(), rules_output.str()) << path.name << ", " << c.name;
        }
    }
}

}  // namespace
}  // namespace sparsify
