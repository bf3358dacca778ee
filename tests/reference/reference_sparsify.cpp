// The straightforward program, for side-by-side benchmarks: sparsify's
// conversion done with getline, a string stream per line and a flush per line.

#include "reference/stream_reference.hpp"

#include <fstream>

int main(int argc, char* argv[])
{
    if (argc != 3) return 2;
    std::ifstream input(argv[1]);
    std::ofstream output(argv[2]);
    if (!input || !output) return 1;
    stream_convert_stream(input, output);
    output.close();
    return output.fail() ? 1 : 0;
}
