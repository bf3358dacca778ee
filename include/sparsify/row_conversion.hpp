#pragma once

// Row conversion: dense rows of white-space separated numbers in, sparse rows
// "label 1:v1 2:v2 ..." out, one output line per input line.
//
// A value is read exactly as `std::istream >> double` reads it in the classic
// locale, and written exactly as `std::ostream << double` writes it at the
// default precision of 6. Reading a line stops at the first text that does not
// form a number, or at a number beyond the range of a double.

#include "export.hpp"
#include "result.hpp"

#include <iosfwd>
#include <string_view>

namespace sparsify {

// Converts every line of `input` to `output`, in order, until the end of the
// input, a read error (`input.bad()` afterwards) or a write error (`!output`
// afterwards). Whatever has been converted is handed to `output` before the
// next read from `input` may have to wait, and at the end, always in whole
// lines (only a line whose converted text outgrows a block goes out in
// pieces); the output is flushed at those points and not after every line.
// Memory stays at a few blocks of 256 KiB whatever the size of the input and
// the length of its lines: a long line is converted as it streams. Only a
// single number longer than a block (hundreds of thousands of digits) is
// held whole, and memory then grows with it.
//
// `input` is left as a `std::getline` loop over it would leave it: at the
// end of the input with eofbit and failbit set, after a read error with
// badbit. Where its exceptions call for it, the std::ios_base::failure that
// `input.clear()` throws comes at the end, after every line has been
// converted; an exception from `output` or an allocation failure passes
// through as it comes, with the input's exceptions as they were (and its
// state less the bits they would throw on).
//
// With `std::cin` synchronised with C's stdio (the default), the stream
// cannot tell how much input is ready, so the input is read a line at a time
// and every line is handed to `output` on its own. Calling
// `std::ios::sync_with_stdio(false)` first lets whole blocks be read and
// written at once, about three times faster.
SPARSIFY_API void convert_stream(std::istream& input, std::ostream& output);

// Writes the converted form of one line of text (without its line break) and
// a line break to `output`, then flushes it. A '\n' inside `line` counts as
// white space.
SPARSIFY_API void convert_line(std::string_view line, std::ostream& output);

// convert_stream, with how it ended as a result, as convert_csv tells it:
// read_failed where the input failed to read, write_failed where the
// output failed, none otherwise (no line is ever at fault). The streams
// are left as convert_stream leaves them.
SPARSIFY_API result convert_rows(std::istream& input, std::ostream& output);

}  // namespace sparsify
