// convert_csv as a program that embeds the library calls it: the options it
// refuses, and the streams as it leaves them, whatever ends the conversion.

#include <sparsify/csv_conversion.hpp>

#include "numbers/exact_number.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ios>
#include <new>
#include <sstream>
#include <string>
#include <vector>

// Every allocation of the test program goes through here, so that the
// allocation that a test picks can fail as it would when memory runs out.
namespace {
long allocations_until_failure = -1;  // -1: none fails
}

// GCC takes the free() below for one of memory from operator new, which is
// what the replacement pair does on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size)
{
    if (allocations_until_failure == 0) {
        allocations_until_failure = -1;
        throw std::bad_alloc();
    }
    if (allocations_until_failure > 0) --allocations_until_failure;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace sparsify {
namespace {

csv_outcome convert(const std::string& table, const csv_options& options, std::string& output)
{
    std::istringstream input(table);
    std::ostringstream out;
    const csv_outcome outcome = convert_csv(input, out, options);
    output = out.str();
    return outcome;
}

TEST(CsvLibrary, RefusesTheValuesItDoesNotTake)
{
    struct refused {
        const char* what;
        csv_options options;
        const char* option;
    };
    std::vector<refused> cases;
    const auto add = [&cases](const char* what, const char* option, auto change) {
        csv_options options;
        change(options);
        cases.push_back({what, options, option});
    };
    add("precision 40", "precision", [](csv_options& o) { o.precision = 40; });
    add("precision 18", "precision", [](csv_options& o) { o.precision = 18; });
    add("precision -1", "precision", [](csv_options& o) { o.precision = -1; });
    add("a line break for the delimiter", "delimiter", [](csv_options& o) { o.delimiter = '\n'; });
    add("a CR for the delimiter", "delimiter", [](csv_options& o) { o.delimiter = '\r'; });
    add("a quote for the delimiter", "delimiter", [](csv_options& o) { o.delimiter = '"'; });
    add("a letter for the delimiter", "delimiter", [](csv_options& o) { o.delimiter = 'x'; });
    add("a decimal ';'", "decimal", [](csv_options& o) { o.decimal = ';'; });
    add("a decimal comma with the comma delimiter", "decimal", [](csv_options& o) {
        o.decimal = ',';
        o.delimiter = ',';
    });
    add("a header value out of the enumeration", "header", [](csv_options& o) { o.header = static_cast<header_line>(7); });
    for (const refused& c : cases) {
        std::string output;
        const csv_outcome outcome = convert("a;b\n1;2,5\n3;4\n", c.options, output);
        EXPECT_EQ(outcome.error, csv_error::invalid_option) << c.what;
        EXPECT_EQ(outcome.text, c.option) << c.what;
        EXPECT_EQ(output, "") << c.what;
    }
}

TEST(CsvLibrary, TakesTheValuesItDocuments)
{
    for (const char delimiter : {'\0', ',', ';', '|', '\t', ' '}) {
        for (const int precision : {0, 1, 6, 17}) {
            csv_options options;
            options.delimiter = delimiter;
            options.precision = precision;
            std::string output;
            EXPECT_EQ(convert("1\n-2\n", options, output).error, csv_error::none) << int{delimiter} << " " << precision;
            EXPECT_EQ(output, "1\n-2\n");
        }
    }
    csv_options options;
    options.decimal = ',';
    std::string output;
    EXPECT_EQ(convert("1;2,5\n", options, output).error, csv_error::none);
    EXPECT_EQ(output, "1 1:2.5\n");
}

// Every precision it takes fits the room; one past them does not, and is
// told rather than written past the room.
TEST(CsvLibrary, WriteDoubleTellsATextThatDoesNotFit)
{
    char room[max_number_chars];
    for (int precision = 1; precision <= 17; ++precision) {
        const char* end = write_double(-2.2250738585072014e-308, precision, room);
        ASSERT_NE(end, nullptr) << precision;
        EXPECT_LE(end - room, static_cast<std::ptrdiff_t>(max_number_chars));
    }
#if defined(SPARSIFY_DEVELOPMENT_CHECKS) || !defined(NDEBUG)
    // There a precision beyond 17 breaks write_double's contract, checked.
    EXPECT_DEATH(write_double(-2.2250738585072014e-308, 40, room), "precision <= 17");
#else
    EXPECT_EQ(write_double(-2.2250738585072014e-308, 40, room), nullptr);
#endif
}

// An allocation failure ends the conversion by its exception, the one way
// out that bypasses the outcome: both streams still get their exception
// masks back, whichever allocation it is.
TEST(CsvLibrary, AnAllocationFailureLeavesTheStreamsMasksAsTheyWere)
{
    std::vector<std::string> classes;
    csv_options options;
    options.label = "species";
    options.classes = &classes;
    std::string table = "size,species\n";
    for (int i = 0; i < 2000; ++i) table += std::to_string(i) + ",class" + std::to_string(i % 37) + "\n";
    const std::ios::iostate input_mask = std::ios::badbit;
    const std::ios::iostate output_mask = std::ios::badbit | std::ios::failbit;
    bool finished = false;
    int escaped = 0;
    for (long failing = 0; !finished; ++failing) {
        ASSERT_LT(failing, 100000) << "the conversion never ends";
        classes.clear();
        std::istringstream input(table);
        std::ostringstream output;
        input.exceptions(input_mask);
        output.exceptions(output_mask);
        allocations_until_failure = failing;
        try {
            const csv_outcome outcome = convert_csv(input, output, options);
            // Where the picked allocation never came, the run is whole; a
            // stream's own allocation fails into its state, and the outcome.
            finished = allocations_until_failure != -1;
            allocations_until_failure = -1;
            if (finished) {
                EXPECT_EQ(outcome.error, csv_error::none);
            }
        } catch (const std::bad_alloc&) {
            allocations_until_failure = -1;
            ++escaped;
        }
        EXPECT_EQ(input.exceptions(), input_mask) << "allocation " << failing;
        EXPECT_EQ(output.exceptions(), output_mask) << "allocation " << failing;
    }
    EXPECT_EQ(classes.size(), 37U);
    // The class names, the block and the output buffer at least.
    EXPECT_GE(escaped, 3);
}

}  // namespace
}  // namespace sparsify
