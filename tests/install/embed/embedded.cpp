// Converts standard input to standard output with the library that the
// project added from the source tree.

#include <sparsify/row_conversion.hpp>

#include <iostream>

// The block size is the library's own business.
#ifdef SPARSIFY_BLOCK_SIZE
#error "SPARSIFY_BLOCK_SIZE reached a project that embeds sparsify"
#endif

int main()
{
    sparsify::convert_stream(std::cin, std::cout);
    return std::cout ? 0 : 1;
}
