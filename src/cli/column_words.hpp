#pragma once

// sparsify-csv's words for columns, as --label and --skip take them, into
// the library's columns.

#include <sparsify/csv_conversion.hpp>

#include <string_view>

namespace sparsify {

// --label: "first", "last", digits for a column number counted from 1 (0
// and 00 too, which no column has), anything else a header name.
column label_column(std::string_view word);

// An entry of --skip: a range "3-5" of column numbers from 1, digits for a
// column number, anything else a header name ("first", "last", "0-2" and
// "2-" too).
skipped_column skip_column(std::string_view word);

}  // namespace sparsify
