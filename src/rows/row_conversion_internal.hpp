#pragma once

// What the driver, the tests and the benchmark see beyond the public header:
// the block size, and the conversion on a path of the caller's choice.

#include "io/block_size.hpp"
#include "paths/number_paths.hpp"
#include <sparsify/row_conversion.hpp>

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace sparsify {

// `convert_stream` and `convert_line` on `path`, which this processor must
// be able to run.
void convert_stream(std::istream& input, std::ostream& output, const number_path& path);
void convert_line(std::string_view line, std::ostream& output, const number_path& path);

}  // namespace sparsify
