// The line that a table's failure names, wherever the reading stands when
// it fails: between lines, inside a short line, inside a line longer than a
// block that is converted in pieces (its label first) or held whole (the
// first line), after blank lines, and on each number path, whose batches
// count the lines they take. A read error names the last line read whole.
// The input comes in chunks, as from a pipe, so that lines cross reads.

#include <sparsify/csv_conversion.hpp>

#include "conversion/test_path.hpp"
#include "csv/table.hpp"
#include "io/block_size.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace sparsify {
namespace {

constexpr std::size_t never = static_cast<std::size_t>(-1);

// Serves `text` in chunks of `chunk` bytes, and fails once `fail_at` bytes
// are served.
struct failing_input : std::streambuf {
    std::string text;
    std::size_t chunk;
    std::size_t fail_at;
    std::size_t served = 0;

    failing_input(std::string text, std::size_t chunk, std::size_t fail_at) : text(std::move(text)), chunk(chunk), fail_at(fail_at) {}

    int_type underflow() override
    {
        if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
        if (served >= fail_at) throw std::runtime_error("the disk failed");
        if (served == text.size()) return traits_type::eof();
        const std::size_t size = std::min({chunk, text.size() - served, fail_at - served});
        char* const p = text.data() + served;
        setg(p, p, p + size);
        served += size;
        return traits_type::to_int_type(*p);
    }
};

// A line of `fields` fields: the label 1, then `zero`s, one of them `odd`
// (at field `odd_at`) where that is not empty.
std::string zeros_line(std::size_t fields, std::size_t odd_at = 0, const std::string& odd = "", const std::string& zero = "0")
{
    std::string line = "1";
    for (std::size_t i = 1; i != fields; ++i) line += "," + (i == odd_at ? odd : zero);
    return line + "\n";
}

std::string header(std::size_t fields)
{
    std::string line = "y";
    for (std::size_t i = 1; i != fields; ++i) line += ",x" + std::to_string(i);
    return line + "\n";
}

struct line_case {
    const char* name;
    std::string text;
    std::size_t fail_at;  // bytes served before the read fails
    error_code error;
    std::uint64_t line;
};

std::vector<line_case> cases()
{
    // Lines of more than two blocks.
    const std::size_t wide = block_size + 100;
    const std::string long_header = header(wide);
    const std::string long_line = zeros_line(wide);
    const std::string wide_zero = "0.0000000000";
    const std::string wide_line = zeros_line(wide, 0, "", wide_zero);
    const std::string short_table = "y,x\n1,2\n3,4\n5,6\n";
    return {
        {"a read error inside a short line", short_table, 10, error_code::read_failed, 2},
        {"a read error after a line break", short_table, 8, error_code::read_failed, 2},
        {"a read error inside the first line", short_table, 2, error_code::read_failed, 0},
        {"a read error inside a long first line, held whole", long_header, block_size * 2, error_code::read_failed, 0},
        // The block grows to hold the long first line whole; the wide
        // lines, several times longer, are read in pieces.
        {"a read error inside a long line read in pieces", long_line + long_line + wide_line + long_line,
         2 * long_line.size() + wide_line.size() / 2, error_code::read_failed, 2},
        {"a read error after a long line read in pieces", long_line + wide_line + long_line, long_line.size() + wide_line.size() + 1,
         error_code::read_failed, 2},
        {"a fault inside a long line read in pieces", long_header + long_line + zeros_line(wide, wide - 10, "a", wide_zero) + long_line,
         never, error_code::not_a_number, 3},
        {"a fault in a short line after long ones", header(3) + "1,0,0\n" + zeros_line(wide) + "1,0,b\n", never, error_code::field_count, 3},
        {"a fault after long lines of the first line's count", long_header + wide_line + long_line + zeros_line(wide, 5, "c"), never,
         error_code::not_a_number, 4},
        {"a fault after blank lines", "\n\r\n \ny,x\n\n1,2\n3,q\n", never, error_code::not_a_number, 7},
        {"a fault in the first line after blank lines", "\n\n\"y,x\n", never, error_code::open_quote, 3},
        {"a fault among many short lines", [] {
             std::string text = "y,x,z\n";
             for (int i = 0; i != 50000; ++i) text += "1,2,3\n";
             return text + "1,2,r\n";
         }(),
         never, error_code::not_a_number, 50002},
        {"a read error among many short lines", [] {
             std::string text = "y,x,z\n";
             for (int i = 0; i != 50000; ++i) text += "1,2,3\n";
             return text;
         }(),
         6 * 40000 + 3, error_code::read_failed, 40000},
    };
}

TEST(CsvLineCount, AFailureNamesItsLine)
{
    for (const line_case& c : cases())
        for (std::size_t chunk : {std::size_t{7}, block_size / 3 + 1, std::size_t{1} << 30}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            failing_input buffer(c.text, chunk, c.fail_at);
            std::istream input(&buffer);
            std::ostringstream output;
            const result outcome = convert_csv(input, output, csv_options{}, nullptr, test_path());
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.line, c.line);
        }
}

}  // namespace
}  // namespace sparsify
