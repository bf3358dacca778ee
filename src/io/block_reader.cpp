// The block reader's steps that run once per block (block_reader.hpp): out
// of line, since only the policy's calls are worth inlining.

#include "io/block_reader.hpp"

#include <algorithm>
#include <cstring>

namespace sparsify {
namespace {

// Rewrites the block's bytes from `from` on as `cr` line ends have them:
// each '\r' a '\n', and a '\n' right after a '\r' dropped.
void rewrite_cr_ends(line_block& block, char* from)
{
    char* const end = block.bytes.data() + block.filled;
    char* to = from;
    bool after_cr = block.after_cr;
    for (const char* p = from; p != end; ++p) {
        const char c = *p;
        if (c == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        *to++ = after_cr ? '\n' : c;
    }
    block.after_cr = after_cr;
    block.filled = static_cast<std::size_t>(to - block.bytes.data());
}

// The line ends once the first line break tells them, from `fresh` on;
// false while a '\r' last in the block leaves them open.
bool settle_line_ends(line_block& block, const char*& fresh)
{
    char* const start = block.bytes.data();
    if (block.ends == line_ends::detect) {
        const char* const end = start + block.filled;
        const char* p = start + block.undecided;
        while (p != end && *p != '\r' && *p != '\n') ++p;
        block.undecided = static_cast<std::size_t>(p - start);
        if (p == end) return true;  // no line break yet: no line to hand on
        if (*p == '\r' && p + 1 == end) return false;
        if (*p == '\n' || p[1] == '\n') {
            block.ends = line_ends::lf;
            return true;
        }
        block.ends = line_ends::cr;
        fresh = std::min(fresh, p);
    }
    rewrite_cr_ends(block, start + (fresh - start));
    return fresh != start + block.filled;  // a '\n' after a '\r' alone: nothing new
}

}  // namespace

bool fill_block(std::istream& input, line_block& block, const char*& fresh)
{
    // Only a line that its policy holds whole, or a single number or field
    // longer than a block, fills it.
    if (block_full(block)) block.bytes.resize(2 * block.bytes.size());
    char* const start = block.bytes.data();
    fresh = start + block.filled;
    block.filled += read_some(input, start + block.filled, block.bytes.size() - block_padding - block.filled);
    SPARSIFY_ASSERT(block.filled + block_padding <= block.bytes.size());
    if (!block.at_start) return block.ends == line_ends::lf || settle_line_ends(block, fresh);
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
        if (block.filled == 0) return false;  // the mark alone: nothing to hand on yet
    }
    return block.ends == line_ends::lf || settle_line_ends(block, fresh);
}

void carry_over(line_block& block, const char* from)
{
    char* const start = block.bytes.data();
    SPARSIFY_ASSERT(from >= start && from <= start + block.filled);
    block.filled = static_cast<std::size_t>(start + block.filled - from);
    // The bytes before `from` held no line break.
    block.undecided -= std::min(block.undecided, static_cast<std::size_t>(from - start));
    // What is carried leaves room for a read, or the block grows before it.
    SPARSIFY_ASSERT(block.filled + block_padding <= block.bytes.size());
    if (from != start) std::memmove(start, from, block.filled);  // a long word or field stays put
}

}  // namespace sparsify
