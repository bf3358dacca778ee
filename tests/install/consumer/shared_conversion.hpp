#pragma once

// A shared library with the conversion linked in, as a plugin or a language
// binding would hold it.

#include <iosfwd>

// Converts `input` to `output`; false when reading or writing failed.
bool convert_in_shared_library(std::istream& input, std::ostream& output);
