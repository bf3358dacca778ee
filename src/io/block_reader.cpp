// The block reader's steps that run once per block (block_reader.hpp): out
// of line, since only the policy's calls are worth inlining.

#include "io/block_reader.hpp"

#include <algorithm>
#include <cstring>

namespace sparsify {

bool fill_block(std::istream& input, line_block& block, const char*& fresh)
{
    // Only a line that its policy holds whole, or a single number or field
    // longer than a block, fills it.
    if (block_full(block)) block.bytes.resize(2 * block.bytes.size());
    char* const start = block.bytes.data();
    fresh = start + block.filled;
    block.filled += read_some(input, start + block.filled, block.bytes.size() - block_padding - block.filled);
    SPARSIFY_ASSERT(block.filled + block_padding <= block.bytes.size());
    if (!block.at_start) return true;
    // Only the input's first bytes can be the skipped ones; too few of
    // them to tell wait for more.
    const std::string_view skipped = block.skipped_start;
    const std::string_view head(start, std::min(block.filled, skipped.size()));
    if (head.size() < skipped.size() && skipped.starts_with(head)) return false;
    block.at_start = false;
    if (!skipped.empty() && head == skipped) {
        block.filled -= skipped.size();
        std::memmove(start, start + skipped.size(), block.filled);
        fresh = start;
        return block.filled != 0;  // the mark alone: nothing to hand on yet
    }
    return true;
}

void carry_over(line_block& block, const char* from)
{
    char* const start = block.bytes.data();
    SPARSIFY_ASSERT(from >= start && from <= start + block.filled);
    block.filled = static_cast<std::size_t>(start + block.filled - from);
    // What is carried leaves room for a read, or the block grows before it.
    SPARSIFY_ASSERT(block.filled + block_padding <= block.bytes.size());
    if (from != start) std::memmove(start, from, block.filled);  // a long word or field stays put
}

}  // namespace sparsify
