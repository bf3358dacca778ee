/*
 * Builds the expected text line by line, each through a fresh string stream, so that a token `>>`
 * rejects ends its own line only.
 */
#include "reference.hpp"

#include <sstream>

void reference_convert_line(const std::string& line, std::ostream& output)
{
    std::istringstream values(line);
    double value = 0;
    for (int column = 0; values >> value; ++column) {
        // The first value stands without an index: "5 0 7" gives "5 1:0 2:7".
        if (column != 0) output << ' ' << column << ':';
        output << value;
    }
    output << '\n' << std::flush;
}

void reference_convert_stream(std::istream& input, std::ostream& output)
{
    std::string line;
    while (std::getline(input, line)) reference_convert_line(line, output);
}

std::string reference_convert(const std::string& text)
{
    std::istringstream input(text);
    std::ostringstream output;
    reference_convert_stream(input, output);
    return output.str();
}
