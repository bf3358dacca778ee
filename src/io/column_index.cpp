// The rare column index of 10^8 and beyond (column_index.hpp): a line of a
// hundred million values and more.

#include "io/column_index.hpp"

#include <charconv>

namespace sparsify {

char* huge_index_text(char* text, std::int64_t column)
{
    *text++ = ' ';
    text = std::to_chars(text, text + 19, column).ptr;
    *text++ = ':';
    return text;
}

}  // namespace sparsify
