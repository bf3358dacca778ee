#pragma once

// Eight short numbers converted side by side in vector registers, on x86-64
// processors with AVX-512 (F, BW and CD); the portable code does the same
// one number at a time with `convert_short_number` (fast_number.hpp).
//
// Contract: a number is settled here exactly when `convert_short_number`
// would settle it and a space or '\n' follows it, and its text is the same.
// Every other word (longer numbers, ties, exponents, text, other white space
// after it) is left unsettled for the portable path to convert.

#include <cstdint>

struct eight_numbers {
    std::uint64_t text[8];     // the number's output text, less its sign, in the first `written[i]` bytes
    std::uint8_t written[8];
    std::uint8_t negative;     // bit i: number i is written with a '-' first
    std::uint8_t settled;      // bit i: number i was converted here
};

// Whether this processor can run `convert_eight_numbers`.
bool vector_numbers_available();

// Converts the numbers at `words[0..7]`: each a word's first character, in a
// line followed as `line_padding` (fast_number.hpp) says.
void convert_eight_numbers(const char* const words[8], eight_numbers& result);
