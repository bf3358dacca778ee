#pragma once

// The column index " k:" written before each value: from a table for the
// first columns, in a few steps beyond. The row writer writes it; the tests
// check it on its own.

#include "numbers/digit_number.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sparsify {

// " k:" for the first column indices, 8 bytes each: the text, then its
// length in the last byte. The label's entry is empty.
inline constexpr int indexed_columns = 10000;
using index_table = std::array<std::array<char, 8>, indexed_columns>;

// The digits of the table's last column, and the longest entry's text.
inline constexpr int indexed_digits = 4;
inline constexpr int max_table_index_chars = indexed_digits + 2;  // " k:"
static_assert(indexed_columns == 10'000 && indexed_columns - 1 == 9'999,
              "indexed_digits, and wide_index_text, which writes a column's last four digits after the table's entry");
static_assert(max_table_index_chars < 8, "an entry's text and its length share its 8 bytes");

// The longest " k:": a column of 19 digits, the most a 64-bit count has.
inline constexpr std::size_t max_index_chars = std::numeric_limits<std::int64_t>::digits10 + 1 + 2;
static_assert(max_index_chars == 21);

// Whether `count` values from value number `column` on all have their
// index in the table, as the vector code that reads the table needs.
constexpr bool in_index_table(std::int64_t column, std::int64_t count) { return column + count <= indexed_columns; }

// With `zero`, entry 0 is " 0:" too; otherwise it is empty.
constexpr index_table make_index_table(bool zero)
{
    index_table table{};
    for (int column = zero ? 0 : 1; column < indexed_columns; ++column) {
        char digits[indexed_digits];
        int count = 0;
        for (int rest = column; rest != 0 || count == 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
        auto& entry = table[column];
        entry[0] = ' ';
        for (int i = 0; i < count; ++i) entry[1 + i] = digits[count - 1 - i];
        entry[1 + count] = ':';
        entry[7] = static_cast<char>(count + 2);
    }
    return table;
}

inline constexpr index_table column_text = make_index_table(false);
// A table's features, which may start at 0 (--index-base=0); a table of
// its own, so that the one comparison of index_text stays the only one.
inline constexpr index_table feature_column_text = make_index_table(true);

// `index_text` for a column of 10^8 and beyond (column_index.cpp), in a
// call of its own.
char* huge_index_text(char* text, std::int64_t column);

// `index_text` for a column past the table's.
inline char* wide_index_text(char* text, std::int64_t column)
{
    if (column >= std::int64_t{indexed_columns} * indexed_columns) return huge_index_text(text, column);
    // The table's entry for the leading digits, its ':' overwritten by the
    // last four.
    const auto& entry = column_text[column / indexed_columns];
    std::memcpy(text, entry.data(), 8);
    text += entry[7] - 1;
    const auto last_four = static_cast<unsigned>(column % indexed_columns);
    std::memcpy(text, &digit_pairs[2 * (last_four / 100)], 2);
    std::memcpy(text + 2, &digit_pairs[2 * (last_four % 100)], 2);
    text[4] = ':';
    return text + 5;
}

// Writes " k:", the index of value number `column` (1 and up), at `text`;
// returns where it ends. It may write up to `max_index_chars` bytes.
SPARSIFY_ALWAYS_INLINE char* index_text(char* text, std::int64_t column)
{
    if (column >= indexed_columns) return wide_index_text(text, column);
    const auto& entry = column_text[column];
    std::memcpy(text, entry.data(), 8);
    return text + entry[7];
}

// `index_text` where value number 0 is written too, " 0:", as a table's
// features are from --index-base=0 on; the row writers' table keeps entry 0
// empty for their label.
SPARSIFY_ALWAYS_INLINE char* feature_index_text(char* text, std::int64_t column)
{
    if (column >= indexed_columns) return wide_index_text(text, column);
    const auto& entry = feature_column_text[column];
    std::memcpy(text, entry.data(), 8);
    return text + entry[7];
}

}  // namespace sparsify
