#pragma once

// sparsify-csv's words for columns, as --label and --skip take them (and
// every other option that names a column: one word, or a list), into the
// library's columns.

#include <sparsify/csv_conversion.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparsify {

// One column: "first", "last", digits for a column number counted from 1
// (0 and 00 too, which no column has), "name:TEXT" for the header name
// TEXT whatever it is ("name:1960", "name:first"), anything else a header
// name.
column column_word(std::string_view word);

// An entry of a list: a range "3-5" of column numbers from 1, digits for a
// column number, "name:TEXT" or a name in double quotes ("" inside for one
// ") for a header name whatever it is, anything else a header name
// ("first", "last", "0-2" and "2-" too).
skipped_column skip_column(std::string_view word);

// The entries of a list, which splits at the commas outside double quotes,
// added to `columns`, and each as given to `words`; the fault where there
// is one: an empty entry, or a quote still open at the end.
std::optional<std::string> column_list(std::string_view list, std::vector<skipped_column>& columns, std::vector<std::string>& words);

}  // namespace sparsify
