#pragma once

// sparsify-csv's command line, from its arguments to its exit status, on a
// number path of the caller's choice: the program passes the fastest, the
// tests each in turn.

#include "paths/number_paths.hpp"

namespace sparsify {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;  // the input, the conversion or the output failed
inline constexpr int exit_usage = 2;

int run_csv_command(int argc, char* argv[], const number_path& path);

}  // namespace sparsify
