#pragma once

// What a conversion reports besides its output (csv_report): the records
// written and the warnings, found on the way at no cost to the lines'
// conversion: the row index on the first records only, and only where the
// header leaves column 1 without a name.

#include "csv/table.hpp"

#include <string_view>

namespace sparsify {

// Readies the report once the first line has set the table up.
void start_report(table& t, bool header);

// Looks at column 1 of the whole lines [p, last] (`*last` the last one's
// '\n'), while the row index is being checked; a line whose first
// non-blank byte is `comment` (not 0) is no record.
void check_row_index(const char* p, const char* last, char comment, table& t);

// The same for a line read in pieces, no comment: `[p, end)` its first
// piece, or a later one while its first field has not shown; `line_ends`
// where it is the line's rest.
void check_row_index_piece(const char* p, const char* end, bool line_ends, table& t);

// Fills the report's records and warnings once the whole table is read.
void finish_report(table& t, std::size_t classes_before);

}  // namespace sparsify
