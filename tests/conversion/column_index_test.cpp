// The pieces of the conversion that no number path takes part in, tested
// once rather than once per path: the column index.

#include "io/column_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The column index of wide rows: the table's entries, the table's entry for
// the leading digits with four more, and beyond that the digits alone.
TEST(ColumnIndex, EveryWayOfWritingIt)
{
    for (const std::int64_t column : {std::int64_t{1}, std::int64_t{9}, std::int64_t{10}, std::int64_t{9999}, std::int64_t{10000},
                                      std::int64_t{10001}, std::int64_t{10010}, std::int64_t{99999}, std::int64_t{100000},
                                      std::int64_t{1234567}, std::int64_t{99990000}, std::int64_t{99999999}, std::int64_t{100000000},
                                      std::int64_t{1} << 40, INT64_MAX}) {
        char text[32];
        char* const end = sparsify::index_text(text, column);
        std::string expected = " ";
        expected += std::to_string(column);
        expected += ':';
        EXPECT_EQ(std::string(text, end), expected);
    }
}

}  // namespace
