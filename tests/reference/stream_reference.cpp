/*
 * Converts each line through its own string stream; a rejected token drops the rest of that line
 * only, so "1 x 2" gives "1".
 */
#include "reference/stream_reference.hpp"

#include <sstream>

void stream_convert_line(const std::string& line, std::ostream& output)
{
    std::istringstream values(line);
    double value = 0;
    for (int column = 0; values >> value; ++column) {
        if (column != 0) output << ' ' << column << ':';
        output << value;
    }
    output << '\n' << std::flush;
}

void stream_convert_stream(std::istream& input, std::ostream& output)
{
    std::string line;
    while (std::getline(input, line)) stream_convert_line(line, output);
}
