// libFuzzer target: arbitrary bytes as the input file, converted by sparsify
// and by the reference of the stream's reading rules; any difference is a
// failure, not only a crash.

#include "reference.hpp"
#include "row_conversion_internal.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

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
