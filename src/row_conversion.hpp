#pragma once

// Row conversion: dense rows of white-space separated numbers in, sparse rows
// "label 1:v1 2:v2 ..." out, one output line per input line.
//
// A value is read exactly as `std::istream >> double` reads it in the classic
// locale, and written exactly as `std::ostream << double` writes it at the
// default precision of 6. Reading a line stops at the first text that does not
// form a number, or at a number beyond the range of a double.

#include <cstddef>
#include <iosfwd>
#include <string_view>

// The input is read, and the output written, in blocks of this size. The
// driver gives the input file stream a buffer of this size too, so that one
// read from the operating system fills one block. The three buffers together
// stay within a processor's second-level cache: with 1 MiB blocks the whole
// program ran 8% slower. The fuzz build makes it
// tiny, so that short inputs already cross blocks and outgrow them.
#ifndef SPARSIFY_BLOCK_SIZE
#define SPARSIFY_BLOCK_SIZE (std::size_t{1} << 18)
#endif
inline constexpr std::size_t block_size = SPARSIFY_BLOCK_SIZE;

// Converts every line of `input` to `output`, in order, until the end of the
// input, a read error (`input.bad()` afterwards) or a write error (`!output`
// afterwards). Whatever has been converted is handed to `output` before the
// next read from `input` may have to wait, and at the end, always in whole
// lines; the output is flushed at those points and not after every line.
// Memory: one block for reading plus the longest line, one for writing.
void convert_stream(std::istream& input, std::ostream& output);

// Writes the converted form of one line of text (without its line break) and
// a line break to `output`, then flushes it. A '\n' inside `line` counts as
// white space.
void convert_line(std::string_view line, std::ostream& output);

// The common numbers are converted eight at a time in vector registers where
// the processor can, and one at a time otherwise; both give the same bytes.
// The tests choose: true asks for the vector code, false for the portable
// code. Returns false, changing nothing, when the processor cannot run the
// vector code.
bool use_vector_numbers(bool use);
