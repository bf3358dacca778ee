#pragma once

// The number path a GoogleTest binary runs its tests on, chosen on its
// command line (path_main.cpp), and the conversion on it.

#include "paths/number_paths.hpp"

#include <string>

const sparsify::number_path& test_path();

// The conversion of a whole text, and of one line, on that path.
std::string convert(const std::string& text);
std::string convert_one_line(const std::string& line);
