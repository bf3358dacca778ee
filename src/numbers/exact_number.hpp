#pragma once

// The exact path from a number's text to its output text: `std::from_chars`
// to the nearest double, `std::to_chars` back at 6 significant digits (the C
// library's strtod_l and printf in the "C" locale where the standard library
// lacks them for double). It reproduces `istream >> double` followed by
// `ostream << double` in the classic locale for every number of the stream's
// grammar.

#include <cstddef>
#include <cstdint>

namespace sparsify {

// Room a converted number needs where it is written. Its text is at most 13
// characters ("-1.23457e-308"), but the fast path stores whole words of up to
// 24 bytes and leaves what lies past the text to be overwritten.
inline constexpr std::size_t max_number_chars = 32;

// Writes the value of the number text [first, last) at `out` and returns the
// end of what it wrote, or nullptr when the value lies beyond the range of a
// double, where the stream's extraction fails. [first, last) must be a whole
// number of the grammar (number_grammar.hpp), and `leading` the decimal
// exponent of its first significant digit, as the grammar's reading found
// it, within the grammar's exponent cap. A value too small for a double is
// written as the zero or subnormal that the stream yields, with its sign.
char* write_exact(const char* first, const char* last, std::int64_t leading, char* out);

// The two halves of `write_exact`. `read_double` gives the double nearest
// to the number text [first, last), or false beyond the range of a double;
// `leading` only has to have the right sign. `write_double` writes a value
// as `ostream << double` does at `precision` (1 to 17, a contract)
// significant digits: %.<precision>g, at most `max_number_chars` bytes; it
// returns nullptr where that does not hold the text, as at a precision
// beyond 17 in a build that does not check its contracts.
bool read_double(const char* first, const char* last, std::int64_t leading, double& value);
char* write_double(double value, int precision, char* out);

}  // namespace sparsify
