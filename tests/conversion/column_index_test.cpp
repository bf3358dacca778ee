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
        std::string expected = " ";
        expected += std::to_string(column);
        expected += ':';
        char* const end = sparsify::index_text(text, column);
        EXPECT_EQ(std::string(text, end), expected);
        char* const feature_end = sparsify::feature_index_text(text, column);
        EXPECT_EQ(std::string(text, feature_end), expected);
    }
}

// A table's features may start at 0; the row writers' label, value number
// 0, has no index text.
TEST(ColumnIndex, FeatureZeroHasItsIndexAndTheLabelNone)
{
    char text[32];
    EXPECT_EQ(std::string(text, sparsify::feature_index_text(text, 0)), " 0:");
    EXPECT_EQ(sparsify::index_text(text, 0), text);
}

}  // namespace
