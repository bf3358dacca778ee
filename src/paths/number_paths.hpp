#pragma once

// The paths that convert the common numbers, and the one place that chooses
// among them. Every path gives the same bytes; they differ in speed and in
// the processors that can run them.

#include "paths/vector_number.hpp"

#include <cstdint>
#include <span>

namespace sparsify {

struct number_path {
    const char* name;
    bool (*available)();  // whether this processor can run the path
    // The operations that find words and convert them in batches
    // (vector_number.hpp).
    int (*find_words)(word_scan& scan, const char* last, const char** words, int wanted);
    void (*convert_short_numbers)(const char* const* words, int count, short_numbers& result);
    // Writes the lanes [lane, stop) of a batch, each a settled number or a
    // line break, the first as value number `column` of its line, every
    // column below `indexed_columns` (column_index.hpp), as the row writer's
    // own loop does, which runs where this is null. It may write up to 64
    // bytes past the text's end.
    char* (*write_settled)(const short_numbers& numbers, int lane, int stop, std::int64_t column, char* text);
};

// Every path built in, the portable one first and the fastest last.
std::span<const number_path> number_paths();

// The fastest path this processor can run, chosen at the first call.
const number_path& best_number_path();

}  // namespace sparsify
