// The search for a table's fields on every path this processor runs: which
// windows it leaves to the rules. A window left to the rules takes the rest
// of its block with it, so a common shape left there is a slow table, and a
// shape the rules refuse that the search keeps is a wrong one.

#include "paths/field_scan.hpp"
#include "paths/number_paths.hpp"

#include <gtest/gtest.h>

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
        if (!path.available() || path.find_fields == nullptr) continue;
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
        if (!path.available() || path.find_fields == nullptr) continue;
        for (int pad = 0; pad < 2 * static_cast<int>(window_size); ++pad) {
            const std::string text = "a,b,c\n1,\"" + std::string(pad, 'x') + "\"\r,3\n";
            EXPECT_TRUE(leaves_a_window(path, text, ',')) << path.name << ": a quote closed at " << pad;
        }
    }
}

}  // namespace
}  // namespace sparsify
