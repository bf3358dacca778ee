// libFuzzer target: arbitrary bytes as the input file, converted by sparsify
// and by the reference of the stream's reading rules; any difference is a
// failure, not only a crash.

#include "reference/reference.hpp"
#include "rows/row_conversion_internal.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// Names, at start-up, the paths built in and the ones this processor runs,
// so that a fuzz run shows which paths it covered: CI checks the line.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string built;
    std::string run;
    for (const auto& path : sparsify::number_paths()) {
        built.append(" ").append(path.name);
        if (path.available()) run.append(" ").append(path.name);
    }
    std::fprintf(stderr, "fuzz_convert: paths built in:%s; run:%s\n", built.c_str(), run.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string expected = reference_convert(text);
    // Every number path this processor can run.
    for (const auto& path : sparsify::number_paths()) {
        if (!path.available()) continue;
        std::istringstream input(text);
        std::ostringstream output;
        sparsify::convert_stream(input, output, path);
        if (output.str() != expected) {
            std::fprintf(stderr, "sparsify (%s path) wrote:\n%s\nthe reference wrote:\n%s\n", path.name,
                         output.str().c_str(), expected.c_str());
            std::abort();
        }
    }
    return 0;
}
