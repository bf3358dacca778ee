#include "io/block_input.hpp"

#include <cstring>
#include <ios>
#include <istream>

namespace sparsify {

namespace {

// The last byte in [first, end) for which `wanted` holds, or nullptr.
template <class Predicate>
const char* find_last(const char* first, const char* end, Predicate wanted)
{
    while (end != first)
        if (wanted(*--end)) return end;
    return nullptr;
}

// How far back from a block's end the last line break is looked for byte
// by byte: farther than the length of nearly every line, so that a block
// of whole lines finds it there, and short enough that a block inside one
// long line, which has no break at all, is not read byte by byte; memchr's
// wide steps search the rest from the front.
constexpr std::ptrdiff_t last_break_reach = 4096;

}  // namespace

// In a block of whole lines the last one ends near the block's end. A block
// inside one long line has no '\n' at all, which memchr tells at once, where
// a search byte by byte would read the whole block.
const char* find_last_break(const char* first, const char* end)
{
    const auto is_break = [](char c) { return c == '\n'; };
    const char* const tail = end - first > last_break_reach ? end - last_break_reach : first;
    if (const char* const found = find_last(tail, end, is_break)) return found;
    if (tail == first || std::memchr(first, '\n', static_cast<std::size_t>(tail - first)) == nullptr) return nullptr;
    return find_last(first, tail, is_break);
}

std::size_t read_some(std::istream& input, char* to, std::size_t room)
{
    const std::streamsize got = input.readsome(to, static_cast<std::streamsize>(room));
    if (got != 0) return static_cast<std::size_t>(got);
    // A stream that cannot tell how much it holds (std::cin synchronised
    // with C's stdio, for one) gives nothing to readsome. A line is the most
    // that can be read without waiting past input that is there already.
    // get() ends the text with a 0, in the padding at worst.
    input.get(to, static_cast<std::streamsize>(room) + 1, '\n');
    auto taken = static_cast<std::size_t>(input.gcount());
    if (taken == 0 && !input.bad()) input.clear(input.rdstate() & ~std::ios::failbit);  // an empty line
    if (taken < room && input.peek() == '\n') to[taken++] = static_cast<char>(input.get());
    return taken;
}

}  // namespace sparsify
