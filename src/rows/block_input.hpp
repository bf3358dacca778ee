#pragma once

// What both stream readers (row_conversion.cpp, the table reader) do with
// their input: read what is there without waiting for more, and find where
// the whole lines of a block end.

#include <cstddef>
#include <iosfwd>

namespace sparsify {

// The last '\n' in [first, end), or nullptr.
const char* find_last_break(const char* first, const char* end);

// Reads at most `room` bytes to `to`, after `peek` has seen one at least;
// returns how many. `to` needs one byte more than `room`.
std::size_t read_some(std::istream& input, char* to, std::size_t room);

}  // namespace sparsify
