/*
 * Runs the library's stream conversion and reports whether both streams survived; end of input is
 * no failure.
 */
#include "shared_conversion.hpp"

#include <sparsify/row_conversion.hpp>

#include <istream>
#include <ostream>

bool convert_in_shared_library(std::istream& input, std::ostream& output)
{
    sparsify::convert_stream(input, output);
    return !input.bad() && static_cast<bool>(output);
}
