#pragma once

// The paths that convert the common numbers, and the one place that chooses
// among them. Every path gives the same bytes; they differ in speed and in
// the processors that can run them.

#include "paths/field_scan.hpp"
#include "paths/vector_number.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace sparsify {

// How far past the end of its text `write_settled` may write.
inline constexpr std::size_t write_settled_slack = 64;

struct number_path {
    const char* name;
    bool (*available)();  // whether this processor can run the path
    // The operations that find words and convert them in batches
    // (vector_number.hpp).
    int (*find_words)(word_scan& scan, const char* last, const char** words, int wanted);
    void (*convert_short_numbers)(const char* const* words, int count, short_numbers& result);
    // Writes the lanes [lane, stop) of a batch, each a settled number or a
    // line break, the first as value number `column` of its line, as the
    // row writer's own loop does, which runs where this is null. Every value
    // must have its index in the table (`in_index_table(column, stop -
    // lane)`, column_index.hpp). Returns the end of the text and the column
    // after the run; it may write up to `write_settled_slack` bytes past
    // that end.
    written_run (*write_settled)(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text);
    // The same, of settled numbers alone, where a zero takes its column and
    // writes nothing (a table's features, zeros left out); null where
    // `write_settled` is.
    written_run (*write_nonzero)(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text);
    // The search for a table's fields (field_scan.hpp).
    int (*find_fields)(field_scan& scan, const char* last, const char** fields, int wanted);
};

// Every path built in, the portable one first and the fastest last.
std::span<const number_path> number_paths();

// The fastest path this processor can run, chosen at the first call.
const number_path& best_number_path();

}  // namespace sparsify
