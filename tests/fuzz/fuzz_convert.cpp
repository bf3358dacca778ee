// libFuzzer target: arbitrary bytes as the input file, converted by sparsify
// and by the string-stream reference; any difference is a failure, not only
// a crash.

#include "reference.hpp"
#include "row_conversion.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string expected = reference_convert(text);
    // Both ways of converting the common numbers, where the processor has both.
    for (const bool vectors : {false, true}) {
        if (!use_vector_numbers(vectors)) continue;
        std::istringstream input(text);
        std::ostringstream output;
        convert_stream(input, output);
        if (output.str() != expected) {
            std::fprintf(stderr, "sparsify (%s code) wrote:\n%s\nthe reference wrote:\n%s\n", vectors ? "vector" : "portable",
                         output.str().c_str(), expected.c_str());
            std::abort();
        }
    }
    return 0;
}
