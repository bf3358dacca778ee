#pragma once

// The straightforward conversion with this platform's own stream: one
// getline per line, a string stream per line, `>>` into a double and `<<` of
// it at the default precision, a flush after every line. Where the standard
// library is libstdc++ it is what sparsify must match; reference_test.cpp
// holds the portable reference (reference.hpp) to it.

#include <iosfwd>
#include <string>

void stream_convert_line(const std::string& line, std::ostream& output);
void stream_convert_stream(std::istream& input, std::ostream& output);
