// The conversion alone, without files or the operating system: the three
// benchmark tables (as bench/run.py makes them, smaller), and the mixed one
// as a single row (as bench/long_line.py makes it, smaller), generated in memory
// from a fixed seed, each converted on every number path the processor can
// run, side by side. Bytes per second count input bytes. The mixed table
// goes through the table converter too, written as a CSV file with a header
// line and the label last, as it is and at --precision=keep.
//
// Beside the paths run two baselines on the same tables: the loop that a
// careful engineer writes with the standard library's fastest conversions
// (words split at white space, std::from_chars, std::to_chars at precision
// 6, one output buffer), and the straightforward stream reading (getline, a
// string stream per line). The rounds of all of them are interleaved, so
// that the host's noise falls on each alike, and the closing table gives
// each path's median speed and its ratio to both baselines' medians.
//
//     taskset -c 1 build/bench/conversion_bench
//
// --benchmark_repetitions=N sets the number of rounds (10 by default).

#include "csv/convert_on_path.hpp"
#include "csv/values.hpp"
#include "rows/row_conversion_internal.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#if defined(SPARSIFY_BENCH_STREAM_REFERENCE)
#include "reference/stream_reference.hpp"
#endif

namespace {

constexpr std::size_t table_size = 8'000'000;

std::string format(const char* pattern, double value)
{
    char text[40];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Whole lines of about `table_size` bytes, each from `make_line`.
template <class Line>
std::string make_table(Line make_line)
{
    std::mt19937_64 random(20261214);
    std::string text;
    while (text.size() < table_size) text += make_line(random);
    return text;
}

std::string mixed_line(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> kind(0, 1);
    std::uniform_real_distribution<double> decimal(-10, 10);
    std::string line = random() % 2 == 0 ? "-1" : "1";
    for (int column = 0; column < 30; ++column) {
        const double k = kind(random);
        line += ' ';
        line += k < 0.3 ? "0" : k < 0.5 ? std::to_string(random() % 256) : format("%.6f", decimal(random));
    }
    line += '\n';
    return line;
}

std::string short_line(std::mt19937_64& random)
{
    std::string line = std::to_string(random() % 10);
    for (int column = 0; column < 10; ++column) {
        line += ' ';
        line += random() % 10 < 6 ? "0" : std::to_string(1 + random() % 99);
    }
    line += '\n';
    return line;
}

std::string long_line(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::string line = std::to_string(random() % 2);
    for (int column = 0; column < 20; ++column) {
        line += ' ';
        line += format("%.17g", value(random));
    }
    line += '\n';
    return line;
}

// Reads a text in place, without copying it into a string stream.
class text_reader : public std::streambuf {
public:
    explicit text_reader(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

// Takes the output and keeps none of it.
class output_sink : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void convert_table(benchmark::State& state, std::string& text, const sparsify::number_path& path)
{
    output_sink sink;
    std::ostream output(&sink);
    for (auto _ : state) {
        text_reader reader(text);
        std::istream input(&reader);
        sparsify::convert_stream(input, output, path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The table converter on a CSV table, its label last.
void convert_csv_table(benchmark::State& state, std::string& text, const sparsify::number_path& path, int precision)
{
    output_sink sink;
    std::ostream output(&sink);
    sparsify::csv_options options;
    options.label = sparsify::column::last();
    options.precision = precision == sparsify::keep_text ? sparsify::precision::as_written() : sparsify::precision::digits(precision);
    for (auto _ : state) {
        text_reader reader(text);
        std::istream input(&reader);
        if (sparsify::convert_csv(input, output, options, nullptr, path).error != sparsify::error_code::none)
            state.SkipWithError("the table failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One line with the standard library's fastest conversions. A word that is
// not exactly one number ends the line; the tables hold none.
char* baseline_line(std::string_view line, char* out)
{
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && is_blank(line[i])) ++i;
        std::size_t end = i;
        while (end < line.size() && !is_blank(line[end])) ++end;
        if (end == i) break;
        double value = 0;
        const auto read = std::from_chars(line.data() + i, line.data() + end, value);
        if (read.ec != std::errc{} || read.ptr != line.data() + end) break;
        if (column != 0) {
            *out++ = ' ';
            out = std::to_chars(out, out + 12, column).ptr;
            *out++ = ':';
        }
        out = std::to_chars(out, out + 32, value, std::chars_format::general, 6).ptr;
        ++column;
        i = end;
    }
    *out++ = '\n';
    return out;
}

// The whole text, line by line, into `output`, which is sized for it.
std::size_t baseline_convert(std::string_view text, std::string& output)
{
    char* out = output.data();
    while (!text.empty()) {
        const std::size_t line_end = std::min(text.find('\n'), text.size());
        out = baseline_line(text.substr(0, line_end), out);
        text.remove_prefix(std::min(line_end + 1, text.size()));
    }
    return static_cast<std::size_t>(out - output.data());
}

// The most a line's output can be next to its input: "0 " becomes " 99:0".
std::string baseline_buffer(const std::string& text) { return std::string(4 * text.size() + 64, '\0'); }

void convert_with_baseline(benchmark::State& state, std::string& text)
{
    std::string output = baseline_buffer(text);
    for (auto _ : state) benchmark::DoNotOptimize(baseline_convert(text, output));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#if defined(SPARSIFY_BENCH_STREAM_REFERENCE)
void convert_with_stream(benchmark::State& state, std::string& text)
{
    output_sink sink;
    std::ostream output(&sink);
    for (auto _ : state) {
        text_reader reader(text);
        std::istream input(&reader);
        stream_convert_stream(input, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
#endif

// Whether the baseline writes the program's bytes on `text`: only then do
// the ratios compare the same work.
bool baseline_agrees(std::string& text)
{
    std::string expected = baseline_buffer(text);
    expected.resize(baseline_convert(text, expected));
    std::istringstream input(text);
    std::ostringstream output;
    sparsify::convert_stream(input, output);
    return output.str() == expected;
}

// Prints the usual lines, and keeps each benchmark's time per iteration of
// every round for the closing table.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations != 0)
                seconds[run.run_name.function_name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> seconds;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One row of the mixed values, longer than a block: converted as it
// streams, block by block.
std::string wide_row()
{
    std::string line = make_table(mixed_line);
    std::replace(line.begin(), line.end(), '\n', ' ');
    line.back() = '\n';
    return line;
}

// A blank-separated table as a CSV file: a header line, commas, the label
// last.
std::string csv_table(const std::string& blank)
{
    std::istringstream lines(blank);
    std::string csv = "y";
    for (int column = 1; column <= 30; ++column) csv += ",x" + std::to_string(column);
    csv += '\n';
    for (std::string line; std::getline(lines, line);) {
        const std::size_t label_end = line.find(' ');
        std::string rest = line.substr(label_end + 1);
        std::replace(rest.begin(), rest.end(), ' ', ',');
        csv += rest + ',' + line.substr(0, label_end) + '\n';
    }
    return csv;
}

std::string mixed = make_table(mixed_line);
std::string mixed_csv = csv_table(mixed);
std::string short_rows = make_table(short_line);
std::string long_values = make_table(long_line);
std::string wide = wide_row();

}  // namespace

// Each table on every path this processor can run, and the baselines, side
// by side; then the table of medians and ratios.
int main(int argc, char** argv)
{
    const struct {
        const char* name;
        std::string& text;
    } tables[] = {{"mixed", mixed}, {"short_rows", short_rows}, {"long_values", long_values}, {"wide_row", wide}};
    for (const auto& table : tables) {
        if (!baseline_agrees(table.text)) std::printf("note: the from_chars baseline writes other bytes on %s\n", table.name);
        const std::string prefix = std::string(table.name) + "/";
        benchmark::RegisterBenchmark((prefix + "from_chars").c_str(), convert_with_baseline, std::ref(table.text))
            ->Unit(benchmark::kMillisecond);
#if defined(SPARSIFY_BENCH_STREAM_REFERENCE)
        benchmark::RegisterBenchmark((prefix + "iostream").c_str(), convert_with_stream, std::ref(table.text))
            ->Unit(benchmark::kMillisecond);
#endif
        for (const auto& path : sparsify::number_paths()) {
            if (!path.available()) continue;
            benchmark::RegisterBenchmark((prefix + path.name).c_str(), convert_table, std::ref(table.text), std::cref(path))
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const auto& path : sparsify::number_paths()) {
        if (!path.available()) continue;
        benchmark::RegisterBenchmark((std::string("mixed_csv/") + path.name).c_str(), convert_csv_table, std::ref(mixed_csv), std::cref(path), 6)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("mixed_csv_keep/") + path.name).c_str(), convert_csv_table, std::ref(mixed_csv),
                                     std::cref(path), sparsify::keep_text)
            ->Unit(benchmark::kMillisecond);
    }
    // Ten interleaved rounds unless the command line says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=10";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-12s %-10s %10s %12s %10s\n", "table", "path", "MB/s", "x from_chars", "x iostream");
    for (const auto& table : tables) {
        const std::string prefix = std::string(table.name) + "/";
        const auto found = [&](const char* name) {
            const auto times = reporter.seconds.find(prefix + name);
            return times == reporter.seconds.end() ? 0.0 : median(times->second);
        };
        const double baseline = found("from_chars");
        const double stream = found("iostream");
        for (const auto& path : sparsify::number_paths()) {
            const double seconds = found(path.name);
            if (seconds == 0) continue;
            std::printf("%-12s %-10s %10.0f %11.2fx", table.name, path.name, static_cast<double>(table.text.size()) / seconds / 1e6,
                        baseline / seconds);
            if (stream != 0) std::printf(" %9.1fx", stream / seconds);
            std::printf("\n");
        }
    }
    // The CSV table against the blank-separated one on the same path, in
    // megabytes of input each (the CSV file is a little longer).
    std::printf("\n%-15s %-12s %10s %12s\n", "table", "path", "MB/s", "x mixed");
    for (const char* csv : {"mixed_csv", "mixed_csv_keep"}) {
        for (const auto& path : sparsify::number_paths()) {
            const auto csv_times = reporter.seconds.find(std::string(csv) + "/" + path.name);
            const auto blank_times = reporter.seconds.find(std::string("mixed/") + path.name);
            if (csv_times == reporter.seconds.end() || blank_times == reporter.seconds.end()) continue;
            const double csv_speed = static_cast<double>(mixed_csv.size()) / median(csv_times->second);
            const double blank_speed = static_cast<double>(mixed.size()) / median(blank_times->second);
            std::printf("%-15s %-12s %10.0f %11.2fx\n", csv, path.name, csv_speed / 1e6, csv_speed / blank_speed);
        }
    }
    return 0;
}
