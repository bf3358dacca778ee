#pragma once

// What the driver, the tests and the benchmark see beyond the public header:
// the block size, and the conversion on a path of the caller's choice.

#include "paths/number_paths.hpp"
#include <sparsify/row_conversion.hpp>

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace sparsify {

// The input is read, and the output written, in blocks of this size. The
// driver gives the input file stream a buffer of this size too, so that one
// read from the operating system fills one block. The three buffers together
// stay within a processor's second-level cache: with 1 MiB blocks the whole
// program ran 8% slower. The build sets it (SPARSIFY_BLOCK_SIZE); the fuzz
// build makes it tiny, so that short inputs already cross blocks.
#ifndef SPARSIFY_BLOCK_SIZE
#define SPARSIFY_BLOCK_SIZE 262144
#endif
inline constexpr std::size_t block_size = SPARSIFY_BLOCK_SIZE;

// `convert_stream` and `convert_line` on `path`, which this processor must
// be able to run.
void convert_stream(std::istream& input, std::ostream& output, const number_path& path);
void convert_line(std::string_view line, std::ostream& output, const number_path& path);

}  // namespace sparsify
