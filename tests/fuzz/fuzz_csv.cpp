// libFuzzer target for the table converter: the first two bytes choose the
// options, the rest is the table. The batch reading on every number path
// this processor runs must give what the rules alone give, line for line
// and failure for failure; any difference is a failure, not only a crash.

#include "csv/table.hpp"
#include "csv/values.hpp"
#include "paths/number_paths.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct result {
    std::string output;
    sparsify::csv_outcome outcome;
    std::vector<std::string> classes;
};

result convert(const std::string& table, sparsify::csv_options options, const sparsify::number_path& path,
               sparsify::table_reading reading = sparsify::table_reading::batches)
{
    result converted;
    if (options.classes != nullptr) options.classes = &converted.classes;
    std::istringstream input(table);
    std::ostringstream output;
    converted.outcome = sparsify::convert_csv(input, output, options, path, reading);
    converted.output = output.str();
    return converted;
}

bool same(const result& a, const result& b)
{
    const auto& x = a.outcome;
    const auto& y = b.outcome;
    return a.output == b.output && a.classes == b.classes && x.error == y.error && x.line == y.line && x.column == y.column &&
           x.column_name == y.column_name && x.text == y.text && x.count == y.count && x.expected == y.expected &&
           x.decimal_comma == y.decimal_comma && x.name_repeated == y.name_repeated;
}

}  // namespace

// Names the paths at start-up, as fuzz_convert does, for CI's check.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string built;
    std::string run;
    for (const auto& path : sparsify::number_paths()) {
        built.append(" ").append(path.name);
        if (path.available()) run.append(" ").append(path.name);
    }
    std::fprintf(stderr, "fuzz_csv: paths built in:%s; run:%s\n", built.c_str(), run.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const unsigned choice = data[0] | data[1] << 8;
    static const char delimiters[] = {0, ',', ';', '\t', '|', ' '};
    static const char* const labels[] = {"first", "last", "2", "3"};
    static const int precisions[] = {6, 6, 3, 17, sparsify::keep_text};
    std::vector<std::string> classes;
    sparsify::csv_options options;
    options.delimiter = delimiters[choice % 6];
    options.label = labels[choice / 6 % 4];
    options.precision = precisions[choice / 24 % 5];
    options.keep_zeros = (choice >> 7 & 1) != 0;
    options.header = static_cast<sparsify::header_line>((choice >> 8 & 3) % 3);
    if ((choice >> 10 & 1) != 0) options.skip = {"2"};
    if ((choice >> 11 & 1) != 0) options.classes = &classes;
    if ((choice >> 12 & 1) != 0 && options.delimiter != ',') options.decimal = ',';
    const std::string table(reinterpret_cast<const char*>(data) + 2, size - 2);

    const result expected = convert(table, options, sparsify::number_paths()[0], sparsify::table_reading::rules_alone);
    for (const auto& path : sparsify::number_paths()) {
        if (!path.available()) continue;
        const result got = convert(table, options, path);
        if (!same(got, expected)) {
            const auto show = [](const char* who, const result& r) {
                const auto& o = r.outcome;
                std::fprintf(stderr, "%s wrote:\n%s\n(failure %d at line %llu, column %lld (%s), text \"%s\", count %lld of %lld%s; %zu classes)\n",
                             who, r.output.c_str(), static_cast<int>(o.error), static_cast<unsigned long long>(o.line),
                             static_cast<long long>(o.column), o.column_name.c_str(), o.text.c_str(), static_cast<long long>(o.count),
                             static_cast<long long>(o.expected), o.decimal_comma ? ", a decimal comma" : "", r.classes.size());
            };
            std::fprintf(stderr, "the %s path differs from the rules alone\n", path.name);
            show("the path", got);
            show("the rules", expected);
            std::abort();
        }
    }
    return 0;
}
