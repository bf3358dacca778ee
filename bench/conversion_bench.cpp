// The conversion alone, without files or the operating system: the three
// benchmark tables (as bench/run.py makes them, smaller), and the mixed one
// as a single row (as bench/long_line.py makes it, smaller), generated in memory
// from a fixed seed, each converted on every number path the processor can
// run, side by side. Bytes per second count input bytes.
//
//     build/bench/conversion_bench

#include "row_conversion_internal.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <streambuf>
#include <istream>
#include <ostream>
#include <string>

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

// One row of the mixed values, longer than a block: converted as it
// streams, block by block.
std::string wide_row()
{
    std::string line = make_table(mixed_line);
    std::replace(line.begin(), line.end(), '\n', ' ');
    line.back() = '\n';
    return line;
}

std::string mixed = make_table(mixed_line);
std::string short_rows = make_table(short_line);
std::string long_values = make_table(long_line);
std::string wide = wide_row();

}  // namespace

// Each table on every path this processor can run, side by side.
int main(int argc, char** argv)
{
    const struct {
        const char* name;
        std::string& text;
    } tables[] = {{"mixed", mixed}, {"short_rows", short_rows}, {"long_values", long_values}, {"wide_row", wide}};
    for (const auto& table : tables) {
        for (const auto& path : sparsify::number_paths()) {
            if (!path.available()) continue;
            const std::string name = std::string(table.name) + "/" + path.name;
            benchmark::RegisterBenchmark(name.c_str(), convert_table, std::ref(table.text), std::cref(path))
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
