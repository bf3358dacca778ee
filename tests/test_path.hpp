#pragma once

// The number path a GoogleTest binary runs its tests on, chosen on its
// command line (path_main.cpp).

#include "number_paths.hpp"

const sparsify::number_path& test_path();
