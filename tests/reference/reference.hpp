#pragma once

// What sparsify must write, byte for byte, made from the reading rules in the
// README rather than from this platform's own stream: libstdc++'s
// `istream >> double` and `ostream << double` (precision 6), which other
// standard libraries do not follow (libc++ reads "0x10", "inf" and "7A"
// otherwise). reference_test.cpp proves it equal to the stream wherever the
// library is libstdc++. One line at a time, as the straightforward program
// with a string stream per line does.

#include <iosfwd>
#include <string>

void reference_convert_line(const std::string& line, std::ostream& output);
void reference_convert_stream(std::istream& input, std::ostream& output);

// The reference's output for a whole text.
std::string reference_convert(const std::string& text);
