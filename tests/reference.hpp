#pragma once

// The straightforward conversion that sparsify must match byte for byte: one
// getline per line, a string stream per line, `>>` into a double and `<<` of
// it at the default precision, a flush after every line.

#include <iosfwd>
#include <string>

void reference_convert_line(const std::string& line, std::ostream& output);
void reference_convert_stream(std::istream& input, std::ostream& output);

// The reference's output for a whole text.
std::string reference_convert(const std::string& text);
